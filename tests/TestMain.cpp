#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Every test process gets a home of its own: tests that save user presets or the
// user settings file then never touch the real user's files, and two processes
// that ctest runs side by side never race for the same file.
static std::string makePrivateHome()
{
    auto pattern = (std::filesystem::temp_directory_path() / "gramolux-test-home-XXXXXX").string();
    if (mkdtemp (pattern.data()) == nullptr)
        return {};
    setenv ("HOME", pattern.c_str(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_DOCUMENTS_DIR");
    return pattern;
}

// JUCE's message manager (timers, parameter notifications) lives for the whole run.
int main (int argc, char** argv)
{
    const auto home = makePrivateHome();
    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    if (! home.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all (home, ignored);
    }
    return result;
}
