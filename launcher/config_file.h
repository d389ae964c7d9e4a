#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// What config.ini remembers between runs: the folder and the port text, as the boxes show them.
struct LauncherSettings {
    QString path;
    QString port = QStringLiteral("8080");
};

// An INI file kept line by line, so that setting a value leaves every other line as it was.
// Section and key names are matched without regard to ASCII case; blanks around names and
// values are not part of them. The first of repeated sections or keys counts.
class IniText {
public:
    // A UTF-8 byte-order mark is skipped; LF and CR LF line ends are both read.
    static IniText FromBytes(const QByteArray& bytes);
    // UTF-8 without byte-order mark, every line ended by CR LF.
    QByteArray ToBytes() const;

    std::optional<QString> Value(const QString& section, const QString& key) const;
    // Replaces the value in place, or adds the key at the end of its section, or adds the
    // section at the end of the file.
    void SetValue(const QString& section, const QString& key, const QString& value);

private:
    // Index of the section's header line, or -1.
    int FindSection(const QString& section) const;
    // Index of the line after the section's last line.
    int SectionEnd(int header) const;

    QStringList lines_;
};

// The settings in file; what is missing (the file, the section, a key) keeps its default.
LauncherSettings ReadLauncherSettings(const QString& file);

// Puts Path and Port into [general] of file, keeping its other sections and keys, and replaces
// the file whole so that no one reads half of it. False with *error set when it cannot.
bool WriteLauncherSettings(const QString& file, const LauncherSettings& settings, QString* error);
