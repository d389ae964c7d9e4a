#pragma once

#include "launcher/core/platform/launcher_system.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What config.ini remembers between runs: the folder and the port text, as the boxes show them,
// in UTF-8.
struct LauncherSettings {
    std::string path;
    std::string port = DefaultPortText();
};

// An INI file kept line by line, so that setting a value leaves every other line as it was,
// byte for byte. Section and key names are matched without regard to ASCII case; blanks around names and
// values are not part of them, nor is one pair of double quotes around a value, which keeps
// the blanks inside. The first of repeated sections or keys counts.
class IniText {
public:
    // UTF-8 byte-order marks at the start are skipped; LF and CR LF line ends are both read.
    static IniText FromBytes(std::string_view bytes);
    // UTF-8 without byte-order mark, every line ended by CR LF.
    std::string ToBytes() const;

    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // Replaces the value in place, or adds the key at the end of its section, or adds the
    // section at the end of the file.
    void SetValue(std::string_view section, std::string_view key, std::string_view value);

private:
    // Index of the section's header line, if there is one.
    std::optional<std::size_t> FindSection(std::string_view section) const;
    // Index of the line after the section's last line.
    std::size_t SectionEnd(std::size_t header) const;

    // The lines as they are in the file, without their ends; bytes that are not UTF-8 included.
    std::vector<std::string> lines_;
};

// The settings in file; what is missing (the file, the section, a key) keeps its default.
LauncherSettings ReadLauncherSettings(const std::string& file);

// Puts Path and Port into [general] of file, keeping its other sections and keys, and replaces
// the file whole so that no one reads half of it. False with *error set when it cannot.
bool WriteLauncherSettings(const std::string& file, const LauncherSettings& settings, std::string* error);
