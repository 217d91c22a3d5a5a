#pragma once

#include "parts/trie/SearchTables.h"
#include "parts/trie/TrieNode.h"

namespace parts::trie {

// Sets every node's failure link below root and compiles the tree into search tables for a
// search that lower-cases the text (caseInsensitive) or not.
TSearchTables Compile(TTrieNode& root, bool caseInsensitive);

}  // namespace parts::trie
