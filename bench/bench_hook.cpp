// Time the hook's shared handler takes per key event: table lookup, flag
// update and the report to a connected receiver. Figures only; target < 50 us.
#include "fakekeysource.h"
#include "hook.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

struct Step
{
    bool down;
    int vk;
};

// Ctrl+C, Shift+F5, a plain letter, a key outside the table, with releases.
const Step typing[]
    = { { true, 0xA2 }, { true, 'C' }, { false, 'C' }, { false, 0xA2 }, { true, 0xA0 }, { true, 0x74 },
          { false, 0x74 }, { false, 0xA0 }, { true, 'A' }, { false, 'A' }, { true, 0x5B }, { false, 0x5B } };

void run(const char *label, bool buildMessage)
{
    FakeKeySource::Counters counters;
    auto *source = new FakeKeySource(&counters);
    Hook hook { std::unique_ptr<KeySource>(source) };
    QString last;
    QObject::connect(&hook, &Hook::sendKeyValue, &hook, [&](int value, bool c, bool s, bool a) {
        if (buildMessage)
            last = QStringLiteral("ACTION_SET_LOCAL_KEYPRESS/p")
                + QStringLiteral("{\"keycode\":%1,\"ctrl\":%2,\"shift\":%3,\"alt\":%4}")
                      .arg(value)
                      .arg(int(c))
                      .arg(int(s))
                      .arg(int(a));
    });
    hook.install();

    constexpr int rounds = 20000;
    std::vector<double> micros;
    micros.reserve(rounds * std::size(typing));
    for (int r = 0; r < rounds; ++r) {
        for (const Step &step : typing) {
            const auto t0 = std::chrono::steady_clock::now();
            step.down ? source->press(step.vk) : source->release(step.vk);
            const auto t1 = std::chrono::steady_clock::now();
            micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    }
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) { return micros[size_t(q * double(micros.size() - 1))]; };
    std::printf("%-28s events=%zu  p50=%.3f us  p99=%.3f us  max=%.3f us  (target < 50 us)\n", label,
        micros.size(), at(0.50), at(0.99), micros.back());
    if (buildMessage && last.isEmpty())
        std::printf("  no report reached the receiver\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    run("handler, empty receiver", false);
    run("handler, message built", true);
    return 0;
}
