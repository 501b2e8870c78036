#include "QuenvaleCore/recording/IXMLScanner.h"

#include "QuenvaleCore/support/Text.h"

namespace quenvale::ixml {

namespace {

constexpr std::size_t npos = std::u16string_view::npos;

// The first occurrence of a fixed needle at or after a position, for positions that never
// decrease. The answer is kept until a later position passes it, and a search that found nothing
// is final; each search starts beyond everything searched before, so all queries together read the
// text once. This is what keeps the scanner linear where a backtracking engine would rescan the rest
// of the text from every candidate start.
class NextOccurrence {
public:
    NextOccurrence(std::u16string_view text, std::u16string_view needle) : text_(text), needle_(needle) {}

    std::size_t from(std::size_t position) {
        if (searched_ && (found_ == npos || found_ >= position)) return found_;
        searched_ = true;
        found_ = position > text_.size() ? npos : text_.find(needle_, position);
        return found_;
    }

private:
    std::u16string_view text_, needle_;
    std::size_t found_ = npos;
    bool searched_ = false;
};

// The same for a closing tag "</NAME", white space, ">", which has no fixed spelling. `end`
// receives the position after its ">".
class NextClosingTag {
public:
    NextClosingTag(std::u16string_view text, std::u16string_view head) : text_(text), heads_(text, head), head_(head) {}

    std::size_t from(std::size_t position, std::size_t& end) {
        if (!searched_ || (found_ != npos && found_ < position)) {
            searched_ = true;
            found_ = search(position);
        }
        end = end_;
        return found_;
    }

private:
    std::size_t search(std::size_t position) {
        for (std::size_t c = heads_.from(position); c != npos; c = heads_.from(c + 1)) {
            // The white space after one head ends before the next head's "<", so these runs are
            // read once in all.
            std::size_t k = c + head_.size();
            while (k < text_.size() && text::isWhitespace(text_[k])) ++k;
            if (k < text_.size() && text_[k] == u'>') {
                end_ = k + 1;
                return c;
            }
        }
        return npos;
    }

    std::u16string_view text_;
    NextOccurrence heads_;
    std::u16string_view head_;
    std::size_t found_ = npos, end_ = 0;
    bool searched_ = false;
};

bool startsWithAt(std::u16string_view text, std::size_t position, std::u16string_view prefix) {
    return position <= text.size() && text.substr(position).starts_with(prefix);
}

}  // namespace

std::vector<FrameRange> nonElementMarkup(std::u16string_view text) {
    static constexpr std::u16string_view commentOpen = u"<!--", commentClose = u"-->";
    static constexpr std::u16string_view cdataOpen = u"<![CDATA[", cdataClose = u"]]>";
    std::vector<FrameRange> ranges;
    NextOccurrence commentEnds(text, commentClose), cdataEnds(text, cdataClose);
    std::size_t p = 0;
    while ((p = text.find(u'<', p)) != npos) {
        // The two openings differ in their third character, so at most one alternative can start here.
        std::size_t close = npos;
        if (startsWithAt(text, p, commentOpen))
            close = commentEnds.from(p + commentOpen.size());
        else if (startsWithAt(text, p, cdataOpen))
            close = cdataEnds.from(p + cdataOpen.size());
        if (close == npos) {
            ++p;
            continue;
        }
        ranges.push_back({p, close + 3});
        p = close + 3;
    }
    return ranges;
}

std::u16string masked(std::u16string_view text) {
    std::u16string copy(text);
    for (const FrameRange& r : nonElementMarkup(text))
        copy.replace(r.lower, r.count(), r.count(), u' ');
    return copy;
}

std::optional<ElementMatch> firstElement(std::u16string_view text, std::u16string_view name, FrameRange within) {
    if (within.upper > text.size() || within.lower > within.upper) return std::nullopt;
    const std::u16string_view region = text.substr(within.lower, within.count());
    const std::u16string openHead = u"<" + std::u16string(name);
    const std::u16string closeHead = u"</" + std::u16string(name);

    NextOccurrence openings(region, openHead), tagEnds(region, u">");
    NextClosingTag closings(region, closeHead);
    for (std::size_t p = openings.from(0); p != npos; p = openings.from(p + 1)) {
        const std::size_t q = p + openHead.size();
        if (q >= region.size()) break;
        std::size_t contentStart;
        if (region[q] == u'>') {
            contentStart = q + 1;
        } else if (text::isWhitespace(region[q])) {
            // "[^>]*" cannot pass a ">", so the tag ends at the first one; with none left, no later
            // opening can end either.
            const std::size_t gt = tagEnds.from(q + 1);
            if (gt == npos) break;
            contentStart = gt + 1;
        } else {
            continue;
        }
        // Content starts never move backwards from one opening to the next, so when no closing tag
        // follows this one, none follows any later one: the pattern has no match at all.
        std::size_t end;
        const std::size_t close = closings.from(contentStart, end);
        if (close == npos) break;
        return ElementMatch{{within.lower + p, within.lower + end}, {within.lower + contentStart, within.lower + close}};
    }
    return std::nullopt;
}

}  // namespace quenvale::ixml
