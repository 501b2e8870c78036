#pragma once

#include <clocale>
#include <locale>
#include <string>

namespace quenvale::test {

// Sets the process locale the way the toolkit does at start-up, and puts the old one back.
class ProcessLocale {
public:
    explicit ProcessLocale(const char* name) {
        previous_ = std::setlocale(LC_ALL, nullptr);
        active_ = std::setlocale(LC_ALL, name) != nullptr;
        if (active_) std::locale::global(std::locale(name));
    }
    ~ProcessLocale() {
        std::setlocale(LC_ALL, previous_.c_str());
        std::locale::global(std::locale::classic());
    }
    ProcessLocale(const ProcessLocale&) = delete;
    ProcessLocale& operator=(const ProcessLocale&) = delete;
    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

}  // namespace quenvale::test
