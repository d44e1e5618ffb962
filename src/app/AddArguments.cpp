#include "app/AddArguments.h"

#include <string_view>

namespace {

constexpr std::string_view OwnOptions[] = {"add", "title", "sync-folder"};
constexpr std::string_view EndOfOptions = "--";

// The option's name without its dashes and without an "=value", or empty for a word that
// is no option.
std::string_view optionName(std::string_view word, bool &valueAttached)
{
    if (word.size() < 2 || word[0] != '-')
        return {};
    word.remove_prefix(word[1] == '-' ? 2 : 1);
    const size_t equals = word.find('=');
    valueAttached = equals != std::string_view::npos;
    return word.substr(0, equals);
}

bool isOwn(std::string_view name)
{
    for (const std::string_view own : OwnOptions) {
        if (name == own)
            return true;
    }
    return false;
}

} // namespace

void AddArguments::remove(int &argc, char *argv[])
{
    int kept = argc > 0 ? 1 : 0; // the program's name
    int i = kept;
    for (; i < argc; ++i) {
        const std::string_view word(argv[i]);
        if (word == EndOfOptions)
            break;
        bool valueAttached = false;
        if (!isOwn(optionName(word, valueAttached))) {
            argv[kept++] = argv[i];
            continue;
        }
        if (!valueAttached && i + 1 < argc)
            ++i; // its value, whatever it looks like
    }
    for (; i < argc; ++i)
        argv[kept++] = argv[i];
    argc = kept;
    argv[argc] = nullptr;
}
