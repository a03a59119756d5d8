// Placeholder so the helper library is never empty.
namespace { [[maybe_unused]] int rdtestcommonAnchor = 0; }
