#include "output_file.h"

namespace {

void say_waiting(const std::string& target) {
    std::printf("\rwaiting for another run to finish writing %s\n", target.c_str());
    std::fflush(stdout);
}

}  // namespace

bool wait_for_other_appends(const std::string& target) {
    if (!output_held(target)) {
        return true;
    }
    say_waiting(target);
    return wait_until_output_free(target);
}

bool OutputFile::open(const std::string& target, bool append) {
    failed_ = false;
    switch (open_output(target, append, output_)) {
        case OutputOpening::kOpened:
            return true;
        case OutputOpening::kBusy:
            say_waiting(target);
            return wait_for_output(output_);
        case OutputOpening::kFailed:
            break;
    }
    return false;
}

void OutputFile::write(std::string_view text) {
    if (output_.stream == nullptr || failed_ || text.empty()) {
        return;
    }
    if (std::fwrite(text.data(), 1, text.size(), output_.stream) != text.size()) {
        failed_ = true;
    }
}

bool OutputFile::commit() {
    if (failed_) {
        abandon();
        return false;
    }
    return complete_output(output_);
}
