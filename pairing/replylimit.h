#pragma once

#include <QtGlobal>

// A unit's answers are read with a size limit fitted to what they carry, so
// that an endless or huge body costs neither memory nor a stall: past the
// limit the request ends, and its handler takes it for a failed one.
namespace ReplyLimit {

constexpr qint64 ModelBytes = 8 * 1024; // sys_name and sys_version
constexpr qint64 MacBytes = 8 * 1024; // net_mac
constexpr qint64 ScriptBytes = 4 * 1024 * 1024; // the firmware's page glue script, with a wide margin
constexpr qint64 Discard = 0; // the body is not kept at all: read and dropped as it comes
// Even a dropped body ends at this size, so an endless one cannot keep a
// request open.
constexpr qint64 DiscardBytes = 1024 * 1024;

} // namespace ReplyLimit
