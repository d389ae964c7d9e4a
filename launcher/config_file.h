#pragma once

#include <QByteArray>
#include <QString>
#include <QList>

#include <optional>

// What config.ini remembers between runs: the folder and the port text, as the boxes show them.
struct LauncherSettings {
    QString path;
    QString port = QStringLiteral("8080");
};

// An INI file kept line by line, so that setting a value leaves every other line as it was,
// byte for byte. Section and key names are matched without regard to ASCII case; blanks around names and
// values are not part of them, nor is one pair of double quotes around a value, which keeps
// the blanks inside. The first of repeated sections or keys counts.
class IniText {
public:
    // UTF-8 byte-order marks at the start are skipped; LF and CR LF line ends are both read.
    static IniText FromBytes(const QByteArray& bytes);
    // UTF-8 without byte-order mark, every line ended by CR LF.
    QByteArray ToBytes() const;

    std::optional<QString> Value(const QString& section, const QString& key) const;
    // Replaces the value in place, or adds the key at the end of its section, or adds the
    // section at the end of the file.
    void SetValue(const QString& section, const QString& key, const QString& value);

private:
    // A line as it is in the file, and as text. Lines are written back as they were read,
    // bytes that are not UTF-8 included.
    struct Line {
        QByteArray bytes;
        QString text;

        static Line FromBytes(const QByteArray& bytes);
        static Line FromText(const QString& text);
    };

    // Index of the section's header line, or -1.
    int FindSection(const QString& section) const;
    // Index of the line after the section's last line.
    int SectionEnd(int header) const;

    QList<Line> lines_;
};

// The settings in file; what is missing (the file, the section, a key) keeps its default.
LauncherSettings ReadLauncherSettings(const QString& file);

// Puts Path and Port into [general] of file, keeping its other sections and keys, and replaces
// the file whole so that no one reads half of it. False with *error set when it cannot.
bool WriteLauncherSettings(const QString& file, const LauncherSettings& settings, QString* error);
