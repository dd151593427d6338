#pragma once

#include <optional>
#include <string>

// Sets (or, with a null value, removes) an environment variable for its
// lifetime and puts back what was there before when it goes.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};
