// What the in-process tests need that POSIX and Windows spell differently:
// the environment, and streams over text held in memory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

inline void set_environment(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

inline void unset_environment(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");  // the same as unset there
#else
    ::unsetenv(name);
#endif
}

// A stream that reads text (a nameless temporary file).
inline std::FILE* stream_holding(const std::string& text) {
    std::FILE* file = std::tmpfile();
    if (file != nullptr) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::rewind(file);
    }
    return file;
}

// What was written to a stream from stream_holding(""), and closes it.
inline std::string text_of(std::FILE* file) {
    std::string text;
    std::rewind(file);
    for (int c = std::getc(file); c != EOF; c = std::getc(file)) {
        text += static_cast<char>(c);
    }
    std::fclose(file);
    return text;
}
