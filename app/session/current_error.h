// What the scanner says about a scan that went wrong: its current error, as the hardware information
// dialog shows it ("Paper Jam").
#pragma once

#include <string>

#include "app/devices/driver_host.h"
#include "host/session/scan_loop.h"

namespace app {

// Runs the driver's hardware information dialog with nobody watching: its messages are not shown
// and it is closed with OK, as `dozscan info` closes it. Returns the error text, or an empty string
// when the scanner reports none or does not answer.
std::string QueryCurrentError(const DriverHost& driver);

// What a user is told of a page the scanner cut short: "the scanner stopped after N of M lines", and
// on a second line "Current Error : Paper Jam" when the scanner reports an error. The command line
// prints each line after "dozscan: "; the web page shows the text in a message box.
std::string PageCutReport(const host::ScanOutcome& outcome, const DriverHost& driver);

}  // namespace app
