/*
 * Opens, fills and completes one output file and lets a group of such files share their locks and
 * waiting messages. OutputFile::open hands the target to open_output and, when another run holds
 * it, says so and waits; write only records whether any fwrite fell short; commit abandons a
 * failed file, otherwise completes it through complete_output, passing the group's kept locks when
 * the file belongs to a group.
 */
#include "output_file.h"

#include <cstdio>
#include <cstring>

namespace {

void print_waiting(const std::string& target) {
    std::printf("\rwaiting for another run to finish writing %s\n", target.c_str());
    std::fflush(stdout);
}

}  // namespace

void OutputGroup::say_waiting(const std::string& target) {
    // The set's insert answers true only for a target not yet seen, so a group prints each
    // waited-for file once, however many times it waits for it.
    if (said_.insert(target).second) {
        print_waiting(target);
    }
}

bool wait_for_other_writers(const std::string& target, OutputGroup& group) {
    if (!output_held(target)) {
        return true;
    }
    group.say_waiting(target);
    return wait_until_output_free(target);
}

void OutputFile::say_waiting(const std::string& target) {
    if (group_ != nullptr) {
        group_->release();  // a run that waits holds nothing another run waits for
        group_->say_waiting(target);
    } else {
        print_waiting(target);
    }
}

bool OutputFile::open(const std::string& target, bool append, OutputGroup* group) {
    failed_ = false;
    group_ = group;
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
    // A file never opened, one that already failed, or empty text writes nothing; after one short
    // fwrite every later write is skipped, and commit then drops the file.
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
    if (completion_waits(output_)) {
        say_waiting(output_.path);  // another run made the file meanwhile, and holds it
    }
    // Without a group no lock set is passed, so the lock is not kept once the file is complete.
    return complete_output(output_, group_ != nullptr ? &group_->locks_ : nullptr);
}

void say_why(const std::string& name, int error) {
    if (error != 0) {
        std::fprintf(stderr, "(!) %s: %s\n", name.c_str(), std::strerror(error));
    }
}
