// get_option over arbitrary argument vectors: the input is split at NUL
// bytes into words; the scan must end within a bounded number of calls and
// never read outside the words.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<std::string> words{"tool"};
    std::string word;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    words.push_back(word);
    std::vector<const char*> argv;
    for (const auto& w : words) {
        argv.push_back(w.c_str());
    }
    for (const char* options : {"i:l:s:t:d:f:?hpEMngaR:k:V", "i:m:a:d:g:?h"}) {
        OptionScanner scanner;
        const int argc = static_cast<int>(argv.size());
        // every call consumes a word or a character of one: the scan must end
        for (std::size_t calls = 0; calls <= size + words.size() + 1; ++calls) {
            const int32_t option = get_option(scanner, argc, argv.data(), options);
            if (option < 0 || option == '?' || option == 0) {
                break;
            }
            if (scanner.option_index > argc) {
                __builtin_trap();
            }
            if (scanner.option_argument != nullptr) {
                volatile std::size_t length = std::string(scanner.option_argument).size();
                (void)length;
            }
        }
    }
    return 0;
}
