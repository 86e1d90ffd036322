#pragma once
// Local-time conversions are made for every listed entry. Without TZ set, the C library checks
// /etc/localtime again on each conversion; naming it once in TZ lets it keep the zone loaded.
// Call at start-up, before any time is converted.

namespace TimeZone {
void cacheLocalZone();
}
