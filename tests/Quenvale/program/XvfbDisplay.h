#pragma once

#include <memory>
#include <string>

class QProcess;

namespace quenvale::test {

// A private X server for the programs a test starts: Xvfb on a display number it picks itself
// (no race with other servers starting at the same time), stopped with the object.
class XvfbDisplay {
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }

private:
    std::unique_ptr<QProcess> server_;
    std::string display_;
};

}  // namespace quenvale::test
