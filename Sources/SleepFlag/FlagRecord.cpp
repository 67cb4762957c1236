/*
 * Converts the helper's record between its file form and a FlagRecord: read() parses one line at a
 * time and keeps only known target names, and text() writes a header, one "mask <target>" line per
 * target and an optional "drop-in" line, which read() takes back.
 */
#include "FlagRecord.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FlagRecord FlagRecord::read(const std::vector<std::string>& knownTargets) {
    FlagRecord record;
    // O_NOFOLLOW makes a symbolic link at the path fail to open, which yields an empty record.
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return record;
    struct stat info {};
    std::string content;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == 0) {
        char buffer[4096];
        ssize_t count = 0;
        // Reading stops once at least 16384 bytes have been gathered.
        while (content.size() < 16384 && (count = ::read(fd, buffer, sizeof buffer)) > 0)
            content.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);

    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        const std::string line = content.substr(start, end - start);
        start = end + 1;
        if (line == "drop-in") {
            record.dropIn = true;
        } else if (line.rfind("mask ", 0) == 0) {
            const std::string target = line.substr(5);
            // Unknown names and repeats are dropped: "mask bogus" or a second "mask sleep.target"
            // adds nothing.
            if (std::find(knownTargets.begin(), knownTargets.end(), target) != knownTargets.end() &&
                std::find(record.maskedTargets.begin(), record.maskedTargets.end(), target) ==
                    record.maskedTargets.end())
                record.maskedTargets.push_back(target);
        }
    }
    // Kept in the fixed order, whatever order the file had.
    std::vector<std::string> ordered;
    // A file that lists hibernate.target before sleep.target still comes back as sleep.target,
    // hibernate.target.
    for (const std::string& target : knownTargets) {
        if (std::find(record.maskedTargets.begin(), record.maskedTargets.end(), target) != record.maskedTargets.end())
            ordered.push_back(target);
    }
    record.maskedTargets = ordered;
    return record;
}

std::string FlagRecord::text() const {
    std::string text = "# What corvane-website-sleep-flag changed to keep the machine awake; \"0\" undoes exactly "
                       "this.\n";
    for (const std::string& target : maskedTargets)
        text += "mask " + target + "\n";
    if (dropIn)
        text += "drop-in\n";
    return text;
}
