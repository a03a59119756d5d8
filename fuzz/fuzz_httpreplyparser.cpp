// The reply parser against any bytes: no crash, no read out of bounds, and
// its bounds hold whatever comes and however the bytes are split.
#include "httpreplyparser.h"
#include "replylimit.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the limit and whether the body is kept, the second
    // how the rest is split into reads.
    static const qint64 limits[] = { ReplyLimit::ModelBytes, ReplyLimit::DiscardBytes, 16, 0 };
    const qint64 maxBody = limits[data[0] & 3];
    const bool keep = (data[0] & 4) == 0;
    const size_t piece = 1 + data[1];
    data += 2;
    size -= 2;

    HttpReplyParser parser(maxBody, keep);
    size_t at = 0;
    while (at < size && !parser.isFinished()) {
        const size_t n = size - at < piece ? size - at : piece;
        const qint64 used = parser.feed(reinterpret_cast<const char *>(data + at), qint64(n));
        check(used >= 0 && used <= qint64(n));
        // Bytes are left over only when the reply ended within them.
        check(used == qint64(n) || parser.isFinished());
        at += n;
    }
    check(parser.bodyBytes() <= maxBody);
    check(parser.body().size() <= maxBody);
    check(keep || parser.body().isEmpty());
    check(parser.headers().size() <= HttpReplyParser::MaxHeaderBytes);
    parser.endOfInput();
    check(parser.isFinished());
    check(parser.failed() == (parser.error() != HttpReplyParser::Error::None));
    if (parser.failed())
        check(parser.body().isEmpty());
    else
        check(parser.statusCode() >= 200 && parser.statusCode() <= 599
            && (!keep || parser.body().size() == parser.bodyBytes()));
    return 0;
}
