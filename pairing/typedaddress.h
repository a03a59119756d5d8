#pragma once

#include <QString>

// The rules for an address typed on the IP Search tab, kept apart from the
// window so that they can be checked without a network.
namespace TypedAddress {

// Four dot-separated parts, each a decimal number from 0 to 255 written with
// the digits 0-9 only; leading zeros are allowed.
bool isWellFormed(const QString &text);

// The same address in plain decimal form ("192.168.001.010" gives
// "192.168.1.10"), or "" when the text is not well formed. URL parsing reads a
// part with a leading zero as octal, so a typed address is only ever used in
// this form.
QString canonical(const QString &text);

} // namespace TypedAddress
