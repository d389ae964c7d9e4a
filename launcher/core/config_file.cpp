#include "launcher/core/config_file.h"

#include "common/ascii_case.h"
#include "launcher/core/platform/settings_file.h"

#include <algorithm>

namespace {

constexpr std::string_view generalSection = "general";
constexpr std::string_view pathKey = "Path";
constexpr std::string_view portKey = "Port";

// The white space of Unicode in UTF-8, as the trimming of names and values knows it: the ASCII
// controls tab to carriage return, the blank, NEL and the space, line and paragraph separators.
constexpr std::string_view blanks[] = {
    "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

// The length of the blank that text starts (or ends) with; 0 when there is none. A blank is never
// mistaken inside a longer character: every one of them starts with a lead byte.
std::size_t LeadingBlank(std::string_view text)
{
    for (const std::string_view blank : blanks) {
        if (text.starts_with(blank)) {
            return blank.size();
        }
    }
    return 0;
}

std::size_t TrailingBlank(std::string_view text)
{
    for (const std::string_view blank : blanks) {
        if (text.ends_with(blank)) {
            return blank.size();
        }
    }
    return 0;
}

std::string_view Trimmed(std::string_view text)
{
    while (const std::size_t size = LeadingBlank(text)) {
        text.remove_prefix(size);
    }
    while (const std::size_t size = TrailingBlank(text)) {
        text.remove_suffix(size);
    }
    return text;
}

bool SameName(std::string_view a, std::string_view b)
{
    return EqualsIgnoringAsciiCase(a, b);
}

// The name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line)
{
    const std::string_view trimmed = Trimmed(line);
    const std::size_t close = trimmed.find(']');
    if (!trimmed.starts_with('[') || close == std::string_view::npos) {
        return std::nullopt;
    }
    return Trimmed(trimmed.substr(1, close - 1));
}

bool IsComment(std::string_view line)
{
    const std::string_view trimmed = Trimmed(line);
    return trimmed.starts_with(';') || trimmed.starts_with('#');
}

// The key of a "key=value" line, or nothing for any other line.
std::optional<std::string_view> KeyName(std::string_view line)
{
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || IsComment(line)) {
        return std::nullopt;
    }
    return Trimmed(line.substr(0, equals));
}

bool InQuotes(std::string_view value)
{
    return value.size() >= 2 && value.starts_with('"') && value.ends_with('"');
}

// A value is written in double quotes when it has blanks at either end or is in quotes
// itself: blanks around a value and one pair of quotes are not part of it when it is read.
std::string QuotedIfNeeded(std::string_view value)
{
    if (InQuotes(value) || Trimmed(value) != value) {
        return '"' + std::string(value) + '"';
    }
    return std::string(value);
}

std::string Unquoted(std::string_view text)
{
    std::string_view value = Trimmed(text);
    if (InQuotes(value)) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

bool HasLineBreak(std::string_view value)
{
    return value.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

IniText IniText::FromBytes(std::string_view bytes)
{
    // Every mark, not just one: a mark left in front of the first line would hide it from the
    // reader, and be taken for the file's mark once the file is written back. A mark at the
    // start of a later line is text.
    while (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    IniText ini;
    while (!bytes.empty()) {
        const std::size_t end = std::min(bytes.find('\n'), bytes.size());
        std::string_view line = bytes.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        ini.lines_.emplace_back(line);
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
    }
    return ini;
}

std::string IniText::ToBytes() const
{
    std::string bytes;
    for (const std::string& line : lines_) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

std::optional<std::size_t> IniText::FindSection(std::string_view section) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::optional<std::string_view> name = SectionName(lines_[i]);
        if (name && SameName(*name, section)) {
            return i;
        }
    }
    return std::nullopt;
}

std::size_t IniText::SectionEnd(std::size_t header) const
{
    std::size_t end = header + 1;
    while (end < lines_.size() && !SectionName(lines_[end])) {
        ++end;
    }
    return end;
}

std::optional<std::string> IniText::Value(std::string_view section, std::string_view key) const
{
    const std::optional<std::size_t> header = FindSection(section);
    if (!header) {
        return std::nullopt;
    }
    const std::size_t end = SectionEnd(*header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        const std::string_view line = lines_[i];
        const std::optional<std::string_view> name = KeyName(line);
        if (name && SameName(*name, key)) {
            return Unquoted(line.substr(line.find('=') + 1));
        }
    }
    return std::nullopt;
}

void IniText::SetValue(std::string_view section, std::string_view key, std::string_view value)
{
    std::string line = std::string(key) + '=' + QuotedIfNeeded(value);
    const std::optional<std::size_t> header = FindSection(section);
    if (!header) {
        if (!lines_.empty() && !Trimmed(lines_.back()).empty()) {
            lines_.emplace_back();
        }
        lines_.push_back('[' + std::string(section) + ']');
        lines_.push_back(std::move(line));
        return;
    }
    const std::size_t end = SectionEnd(*header);
    std::size_t lastFilled = *header;
    for (std::size_t i = *header + 1; i < end; ++i) {
        const std::optional<std::string_view> name = KeyName(lines_[i]);
        if (name && SameName(*name, key)) {
            lines_[i] = std::move(line);
            return;
        }
        if (!Trimmed(lines_[i]).empty()) {
            lastFilled = i;
        }
    }
    // After the section's last filled line, so that blank lines before the next section stay.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastFilled + 1), std::move(line));
}

LauncherSettings ReadLauncherSettings(const std::string& file)
{
    LauncherSettings settings;
    std::string content;
    std::string error;
    if (!ReadWholeFile(file, &content, &error)) {
        return settings;
    }
    const IniText ini = IniText::FromBytes(content);
    settings.path = ini.Value(generalSection, pathKey).value_or(settings.path);
    settings.port = ini.Value(generalSection, portKey).value_or(settings.port);
    return settings;
}

bool WriteLauncherSettings(const std::string& file, const LauncherSettings& settings, std::string* error)
{
    // A line break would end the value and start a line of its own.
    for (const std::string* value : {&settings.path, &settings.port}) {
        if (HasLineBreak(*value)) {
            *error = file + ": a line break cannot be stored in \"" + *value + "\"";
            return false;
        }
    }
    // Read again now, so that what others changed in the file since the start is kept.
    std::string content;
    if (!ReadWholeFile(file, &content, error)) {
        return false;
    }
    IniText ini = IniText::FromBytes(content);
    ini.SetValue(generalSection, pathKey, settings.path);
    ini.SetValue(generalSection, portKey, settings.port);
    return ReplaceWholeFile(file, ini.ToBytes(), error);
}
