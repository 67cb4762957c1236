/*
 * Reads the main group of a desktop entry file into a hash of raw key and value strings, and
 * answers lookups from it. read takes only the opening part of the file, stopping at the group
 * after [Desktop Entry], and hands those bytes to parse, which keeps only keys inside that group.
 * Values are stored as written and are unescaped only when value is asked for. localizedValue,
 * isTrue and isVisibleApplication are all built on value, and userLocale supplies a locale that a
 * caller can pass to localizedValue.
 */
#include "LinuxDesktopEntry.h"

#include <QFile>
#include <QLocale>

#include <cstring>

namespace {

// QFile::readLine fills at most 4095 bytes of this buffer plus a terminating NUL, so longer lines
// arrive in several pieces.
constexpr qsizetype lineBufferSize = 4096;
// The size is checked before each piece is read, so the content can end up to one piece beyond 64
// KiB.
constexpr qsizetype mostBytesRead = 64 * 1024;

QString unescape(const QString& raw) {
    QString text;
    text.reserve(raw.size());
    for (qsizetype index = 0; index < raw.size(); ++index) {
        const QChar character = raw.at(index);
        // A backslash that is the last character has nothing to escape, so a value ending in a
        // single backslash keeps it.
        if (character != u'\\' || index + 1 == raw.size()) {
            text += character;
            continue;
        }
        // Skips past the escaped character, so a\sb becomes "a b".
        const QChar next = raw.at(++index);
        switch (next.unicode()) {
        case 's':
            text += u' ';
            break;
        case 'n':
            text += u'\n';
            break;
        case 't':
            text += u'\t';
            break;
        case 'r':
            text += u'\r';
            break;
        default:
            // "\\" and, leniently, any other escaped character stand for themselves.
            text += next;
            break;
        }
    }
    return text;
}

} // namespace

std::optional<LinuxDesktopEntry> LinuxDesktopEntry::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the [Desktop Entry] group is wanted, and it comes first: reading stops at the next group, and in any case
    // after what even an entry translated into every language needs. A line longer than the buffer is read in
    // pieces, as the parser reads it.
    QByteArray content;
    char line[lineBufferSize];
    bool inMainGroup = false;
    bool atLineStart = true;
    while (content.size() < mostBytesRead) {
        const qint64 length = file.readLine(line, sizeof line);
        if (length <= 0)
            break;
        // Because of atLineStart, a '[' that begins a later piece of a long line is never taken
        // for a group header.
        if (atLineStart && line[0] == '[') {
            if (inMainGroup)
                break;
            // Groups before the main one stay in the content, and parse skips them.
            inMainGroup = std::strncmp(line, "[Desktop Entry]", 15) == 0;
        }
        // A piece that ends without a newline was cut by the buffer or is the file's last line, so
        // the next piece continues the same line.
        atLineStart = line[length - 1] == '\n';
        content.append(line, length);
    }
    return parse(content);
}

std::optional<LinuxDesktopEntry> LinuxDesktopEntry::parse(const QByteArray& content) {
    LinuxDesktopEntry entry;
    bool seenMainGroup = false;
    bool inMainGroup = false;
    for (const QByteArray& rawLine : content.split('\n')) {
        // Trimming also removes the '\r' of files written with CRLF line ends.
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Any other header turns key reading off until a [Desktop Entry] header turns it on
            // again.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            seenMainGroup = seenMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // A line without '=' gives -1 and one starting with '=' gives 0; both have no key and are
        // skipped.
        if (equals <= 0)
            continue;
        // Localised keys such as Name[de] are stored under that whole text, which is what
        // localizedValue looks up.
        const QString key = line.left(equals).trimmed();
        // The first occurrence counts; later duplicates are invalid files being lenient with.
        if (!entry.values_.contains(key))
            entry.values_.insert(key, line.mid(equals + 1).trimmed());
    }
    // A file with only other groups, or with no group at all, yields nothing even if it has key
    // lines.
    if (!seenMainGroup)
        return std::nullopt;
    return entry;
}

std::optional<QString> LinuxDesktopEntry::value(const QString& key) const {
    const auto found = values_.constFind(key);
    if (found == values_.constEnd())
        return std::nullopt;
    // Escapes are resolved on every lookup; the hash keeps the text as it was written.
    return unescape(*found);
}

std::optional<QString> LinuxDesktopEntry::localizedValue(const QString& key, const QString& locale) const {
    // "de_DE.UTF-8@euro" → "de_DE", then "de".
    QString country = locale.section(u'.', 0, 0).section(u'@', 0, 0);
    // Without an underscore the language equals the country part, and the same key is simply tried
    // twice.
    const QString language = country.section(u'_', 0, 0);
    for (const QString& candidate : {country, language}) {
        if (candidate.isEmpty())
            continue;
        if (auto localized = value(key + u'[' + candidate + u']'))
            return localized;
    }
    return value(key);
}

QString LinuxDesktopEntry::userLocale() {
    // The first non-empty variable wins, so LC_ALL overrides the other two.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QLocale::system().name();
}

bool LinuxDesktopEntry::isTrue(const QString& key) const {
    // Only the exact text true counts; "True", "1" and a missing key all read as false.
    return value(key) == QStringLiteral("true");
}

bool LinuxDesktopEntry::isVisibleApplication() const {
    return value(QStringLiteral("Type")) == QStringLiteral("Application") && !isTrue(QStringLiteral("NoDisplay")) &&
           !isTrue(QStringLiteral("Hidden"));
}
