#pragma once

// The text of a settings file in the one layout that keeps every later write
// whole: each group once, right below its parent group and above the
// parent's next sibling, so that new keys and groups land inside the group
// they belong to and the group meant to stay last does stay last.

#include <string>

// Lays out `text` (a settings file as the toolkit reads it) that way:
// - a group named again further down is merged into its first place; a key
//   given more than once in a group keeps only the value the toolkit reads
//   (the last one);
// - a group whose header comes after another group's lines moves below its
//   parent;
// - the top-level group `lastGroup` goes behind everything else, and the
//   comments and blank lines in it go just above its header, so that its
//   own lines end the text.
// Group and key names compare as the toolkit compares them (without regard
// to case, after its escapes and its "." and ".." steps). Comments, blank
// lines and lines the toolkit skips stay with the group they stand in
// (those of `lastGroup` aside).
// Every line ends with '\n'. A text already laid out this way comes back
// unchanged.
std::string TidyConfigText(const std::string& text, const std::string& lastGroup);
