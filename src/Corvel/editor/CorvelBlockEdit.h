#pragma once

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

// The lines (blocks) of a document that one edit touched, for what keeps a
// value per line and recomputes only those: blocks before `first` are the
// same as before the edit, and the blocks after `last` are the old blocks
// after `oldEnd`, moved.
struct CorvelBlockEdit {
    int first = 0;   // the first block touched, numbered alike before and after
    int last = 0;    // the last block touched, after the edit
    int oldEnd = 0;  // one past the last block touched, before the edit

    // From the document after the edit, its block count before it, and the
    // edit as the document reported it (`added` units now at `position`).
    // None when the two do not fit together.
    static std::optional<CorvelBlockEdit> of(const QTextDocument& document, int oldBlockCount, int position,
                                             int added)
    {
        const int length = document.characterCount() - 1;
        const QTextBlock first = document.findBlock(std::clamp(position, 0, length));
        const QTextBlock last = document.findBlock(std::clamp(position + std::max(added, 0), 0, length));
        if (!first.isValid() || !last.isValid()) {
            return std::nullopt;
        }
        CorvelBlockEdit edit{first.blockNumber(), last.blockNumber(), 0};
        edit.oldEnd = edit.last + 1 - (document.blockCount() - oldBlockCount);
        if (edit.oldEnd < edit.first || edit.oldEnd > oldBlockCount) {
            return std::nullopt;
        }
        return edit;
    }

    // Replaces the values of the touched blocks by `fresh`, one per block from `first` to `last`.
    template <typename T>
    void splice(std::vector<T>& values, std::vector<T> fresh) const
    {
        const auto begin = values.begin() + first;
        const auto common = std::min<std::ptrdiff_t>(oldEnd - first, std::ssize(fresh));
        std::move(fresh.begin(), fresh.begin() + common, begin);
        if (std::ssize(fresh) > common) {
            values.insert(begin + common, std::make_move_iterator(fresh.begin() + common),
                          std::make_move_iterator(fresh.end()));
        } else {
            values.erase(begin + common, values.begin() + oldEnd);
        }
    }
};
