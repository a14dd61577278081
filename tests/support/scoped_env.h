/*
 * Sets an environment variable to a given value, or unsets it, for the life of a ScopedEnv, then
 * restores the earlier value or unsets it again if there was none.
 */
#pragma once

// Sets (or, with nullopt, unsets) an environment variable for one scope.

#include <cstdlib>
#include <optional>
#include <string>

namespace tarvelle::testing {

class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        set(value);
    }
    ~ScopedEnv() { set(m_old); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(m_name, value->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    // Only the pointer is kept, so the name's string must outlive the object.
    const char* m_name;
    std::optional<std::string> m_old;
};

}  // namespace tarvelle::testing
