/*
 * Gives tests a scratch folder, a way to run commands on it, and small text conversions. A TempDir
 * owns its folder for as long as the object lives; write returns a full path that can go into a
 * command for shell, and split or unhex can take the output apart.
 */
#pragma once
/* Host-side helpers of the tests that let outside programs (OpenSSL) judge
 * what the firmware produced: a temporary folder and a shell command's
 * status and output. */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fwtest {

using Bytes = std::vector<uint8_t>;

class TempDir {
public:
    explicit TempDir(const std::string &prefix)
    {
        std::string pattern = ::testing::TempDir() + prefix + ".XXXXXX";
        // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        char *made = mkdtemp(buf.data());
        EXPECT_NE(made, nullptr);
        // An empty path marks a failed creation and keeps the destructor from running rm.
        path_ = made ? made : "";
    }
    ~TempDir()
    {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    // Two copies would both remove the same folder.
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    std::string write(const std::string &name, const Bytes &data) const
    {
        std::ofstream out(file(name), std::ios::binary);
        out.write((const char *)data.data(), (std::streamsize)data.size());
        // The stream closes as the function returns, so the caller finds the data already written
        // out.
        return file(name);
    }
    Bytes read(const std::string &name) const
    {
        std::ifstream in(file(name), std::ios::binary);
        // Stream buffer iterators keep whitespace bytes; a file that cannot be opened gives an
        // empty result.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string path_;
};

struct Shell {
    // The wait status from pclose, not the bare exit code: on Linux an exit code of 1 reads as
    // 256. It is -1 if the pipe could not be opened.
    int status;
    std::string output;
};

/* Runs `command` with its standard error joined to its output. */
inline Shell shell(const std::string &command)
{
    Shell result = {-1, ""};
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) result.output.append(buf, n);
    result.status = pclose(pipe);
    return result;
}

inline bool have_openssl() { return shell("openssl version").status == 0; }

/* The non-empty pieces of `text` between the `separator`s. */
inline std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(separator, at);
        if (end == std::string::npos) end = text.size();
        // Adjacent separators give end == at and add nothing: "a,,b" split at ',' yields "a" and
        // "b".
        if (end > at) out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

inline std::string hex(const Bytes &b)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

inline Bytes unhex(const std::string &s)
{
    Bytes out;
    // Takes whole pairs only: "0aff1" gives 0x0a and 0xff, and the last digit is dropped. stoul
    // throws on a pair such as "zz".
    for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back((uint8_t)std::stoul(s.substr(i, 2), nullptr, 16));
    return out;
}

} // namespace fwtest
