#pragma once
// The filter's two files: the tree file (one line per node, its depth in TABs) and the state file beside it (a
// state index and an expanded flag per node).
#include <string>
#include <string_view>

#include "configurator/core/tree_nodes.h"

namespace configurator {

constexpr const char* kFileNotFound = "File not found";
constexpr const char* kInvalidNumericInput = "Invalid numeric input";

std::string FilterTreeText(const TTreeNodes& filter);
// Adds the nodes of the text to filter, without boxes. False with the message at a line two or more levels
// deeper than the one before it; the nodes of the lines before it stay.
bool ReadFilterTree(std::string_view bytes, TTreeNodes& filter, std::string& message);

std::string FilterStateText(const TTreeNodes& filter);
// States and expanded flags node by node in tree order; past the end of the text they read as 0. False with the
// message at text that is not a number or a number beyond 32 bits; the nodes before it keep what they read.
bool ReadFilterStates(std::string_view bytes, TTreeNodes& filter, std::string& message);

// The tree file's path with its last character made "t"; a path that already ends in "t" or "T" gets one
// appended instead, so that the state file is never the tree file itself.
std::string StateFilePath(const std::string& treePath);

// Both files written, created or replaced; an empty result is success, anything else the message. A tree file
// that cannot be written leaves the state file untouched.
std::string SaveFilterFiles(const std::string& treePath, const TTreeNodes& filter);
// The filter replaced by the tree file's nodes with the states from the state file; an empty result is success,
// when the filter is to be applied. A tree file that cannot be read leaves the filter as it was.
std::string LoadFilterFiles(const std::string& treePath, TTreeNodes& filter);

}  // namespace configurator
