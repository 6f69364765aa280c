#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace velmora::testing {

// Sets or unsets one environment variable for the lifetime of the guard and
// puts the previous state back afterwards.
class EnvironmentGuard {
public:
    EnvironmentGuard(const char* name, std::optional<QByteArray> value)
        : name_(name), previous_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        apply(value);
    }
    ~EnvironmentGuard() { apply(previous_); }

    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    void apply(const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }

    const char* name_;
    std::optional<QByteArray> previous_;
};

}  // namespace velmora::testing
