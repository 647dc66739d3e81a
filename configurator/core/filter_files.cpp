/*
 * Turns a filter tree into two texts and back, and moves those texts to and from disk. Neither
 * text holds a node number: the tree text carries order and depth, the state text two lines per
 * node in TreeOrder, so the two match by position alone. Loading must therefore build the tree
 * before it reads states into it. The file functions return an empty string for success and
 * otherwise the message to show.
 */
#include "configurator/core/filter_files.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>

namespace configurator {
namespace {

bool IsDepthChar(char c) { return c == '\t' || c == ' '; }

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The cast matters where char is signed: bytes from 128 up would compare as negative and split a
// token.
bool Separator(char c) { return static_cast<unsigned char>(c) < 33; }

enum class TNumber { Read, Bad };

// One integer as the state file holds it, then the rest of its line; at the end of the text it reads as 0.
class TNumberReader {
public:
    explicit TNumberReader(std::string_view text) : text_(text) {}

    // Leading blanks and empty lines are skipped, the first token is taken and what follows it on
    // the line is dropped, so "2 abc" gives 2 and the next call starts on the next line.
    TNumber Next(int32_t& value) {
        while (pos_ < text_.size() && Separator(text_[pos_])) ++pos_;
        value = 0;
        if (pos_ == text_.size()) return TNumber::Read;
        size_t start = pos_;
        while (pos_ < text_.size() && !Separator(text_[pos_])) ++pos_;
        std::string_view token = text_.substr(start, pos_ - start);
        while (pos_ < text_.size() && !IsLineEnd(text_[pos_])) ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        return Parse(token, value) ? TNumber::Read : TNumber::Bad;
    }

private:
    static bool Parse(std::string_view token, int32_t& value) {
        bool negative = !token.empty() && token[0] == '-';
        if (!token.empty() && (token[0] == '-' || token[0] == '+')) token.remove_prefix(1);
        if (token.empty()) return false;
        // a number that does not fit is refused rather than wrapped
        const int64_t limit = negative ? int64_t(INT32_MAX) + 1 : int64_t(INT32_MAX);
        int64_t n = 0;
        for (char c : token) {
            if (c < '0' || c > '9') return false;
            n = n * 10 + (c - '0');
            // Tested after each digit, so n never gets past ten times the limit plus 9 and cannot
            // overflow 64 bits, however long the token.
            if (n > limit) return false;
        }
        // The lowest value, -2147483648, is held as a positive 2147483648 and fits only because
        // the negation is done in 64 bits.
        value = static_cast<int32_t>(negative ? -n : n);
        return true;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

std::string WithPath(const char* message, const std::string& path) { return std::string(message) + " " + path; }

enum class TRead { Read, Missing, Failed };

// The whole file; Missing only when it does not exist.
TRead ReadWhole(const std::string& path, std::string& bytes) {
    // Cleared so that an ENOENT left by an earlier call is not taken for this file being missing.
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return errno == ENOENT ? TRead::Missing : TRead::Failed;
    char buffer[1 << 14];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    // fread gives 0 at the end of the file and on an error alike; only the error flag tells them
    // apart, and it must be read before the file is closed.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? TRead::Failed : TRead::Read;
}

std::string WriteWhole(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return WithPath("Cannot create file", path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk may show only here; the stream is therefore
    // tested after it.
    out.close();
    if (!out) return WithPath("Cannot write file", path);
    return std::string();
}

}  // namespace

std::string FilterTreeText(const TTreeNodes& filter) {
    std::string text;
    for (int32_t node : filter.TreeOrder()) {
        text.append(static_cast<size_t>(filter[node].Level), '\t');
        text.append(filter[node].Text).append("\r\n");
    }
    return text;
}

bool ReadFilterTree(std::string_view bytes, TTreeNodes& filter, std::string& message) {
    // The text ends at its first NUL; without one, find gives npos and everything is kept.
    bytes = bytes.substr(0, bytes.find('\0'));
    int32_t previous = kNoNode;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = pos;
        while (end < bytes.size() && !IsLineEnd(bytes[end])) ++end;
        std::string_view line = bytes.substr(pos, end - pos);
        pos = end < bytes.size() ? end + 1 : end;
        // CR LF counts as one line end; taken as two, it would add a node with empty text after
        // every line.
        if (end < bytes.size() && bytes[end] == '\r' && pos < bytes.size() && bytes[pos] == '\n') ++pos;

        size_t depth = 0;
        while (depth < line.size() && IsDepthChar(line[depth])) ++depth;
        std::string text(line.substr(depth));
        if (previous == kNoNode) {
            // The first line becomes a top-level node whatever its depth, since there is no node
            // before it to measure against.
            previous = filter.Add(kNoNode, std::move(text), kNoBox);
            continue;
        }
        size_t level = static_cast<size_t>(filter[previous].Level);
        if (depth > level + 1) {
            message = "Invalid level (" + std::to_string(depth) + ") for item \"" + text + "\"";
            return false;
        }
        int32_t parent = depth == level + 1 ? previous : filter[previous].Parent;
        // Climbs from the previous node's parent, one step per level given up. After a node at
        // level 2, a line of depth 1 climbs once, to the level 0 node, and becomes its child.
        for (size_t l = level; l > depth; --l) parent = filter[parent].Parent;
        previous = filter.Add(parent, std::move(text), kNoBox);
    }
    return true;
}

std::string FilterStateText(const TTreeNodes& filter) {
    std::string text;
    for (int32_t node : filter.TreeOrder()) {
        text.append(std::to_string(filter[node].State)).append("\r\n");
        text.append(filter[node].Expanded ? "1" : "0").append("\r\n");
    }
    return text;
}

bool ReadFilterStates(std::string_view bytes, TTreeNodes& filter, std::string& message) {
    TNumberReader numbers(bytes);
    for (int32_t node : filter.TreeOrder()) {
        int32_t value = 0;
        if (numbers.Next(value) == TNumber::Bad) {
            message = kInvalidNumericInput;
            return false;
        }
        // Stored before the flag is read, so a bad flag still leaves this node with its new state.
        filter[node].State = value;
        if (numbers.Next(value) == TNumber::Bad) {
            message = kInvalidNumericInput;
            return false;
        }
        filter[node].Expanded = value != 0;
    }
    return true;
}

std::string StateFilePath(const std::string& treePath) {
    if (treePath.empty()) return "t";
    // "a.ini" gives "a.int", while "a.txt" gives "a.txtt".
    char last = treePath.back();
    if (last == 't' || last == 'T') return treePath + "t";
    return treePath.substr(0, treePath.size() - 1) + "t";
}

std::string SaveFilterFiles(const std::string& treePath, const TTreeNodes& filter) {
    std::string message = WriteWhole(treePath, FilterTreeText(filter));
    if (!message.empty()) return message;
    return WriteWhole(StateFilePath(treePath), FilterStateText(filter));
}

std::string LoadFilterFiles(const std::string& treePath, TTreeNodes& filter) {
    std::string tree;
    if (ReadWhole(treePath, tree) != TRead::Read) return WithPath("Cannot open file", treePath);
    // Cleared only once the tree file is in memory; a failure after this point leaves the new
    // nodes in filter, complete or not.
    filter.Clear();
    std::string message;
    if (!ReadFilterTree(tree, filter, message)) return message;
    std::string statePath = StateFilePath(treePath);
    std::string states;
    switch (ReadWhole(statePath, states)) {
    // The tree is already loaded here, its nodes still at kNoBox, but the message keeps this from
    // counting as success.
    case TRead::Missing: return kFileNotFound;
    case TRead::Failed: return WithPath("Cannot open file", statePath);
    case TRead::Read: break;
    }
    if (!ReadFilterStates(states, filter, message)) return message;
    return std::string();
}

}  // namespace configurator
