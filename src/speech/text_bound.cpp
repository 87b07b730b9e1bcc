#include "speech/text_bound.h"

#include "speech/lipsync_plan.h"
#include "speech/segments.h"

#include <QChar>

#include <algorithm>

namespace {

// One piece between pauses, as far as it has been read.
struct Piece
{
    qsizetype from_first = 0; // characters from the first non-space one on
    qsizetype trailing_spaces = 0;
    qsizetype words = 0;
    bool in_word = false;

    void add(char32_t c)
    {
        if (QChar::isSpace(c)) {
            if (from_first > 0) {
                ++from_first;
                ++trailing_spaces;
            }
            in_word = false;
            return;
        }
        ++from_first;
        trailing_spaces = 0;
        if (!in_word)
            ++words;
        in_word = true;
    }

    // Its mouth time (which the voice is paced to) and tail pause, as the speech task would have
    // them.
    double seconds() const
    {
        const qsizetype length = from_first - trailing_spaces;
        if (length == 0)
            return 0.0;
        return planned_mouth_seconds(length) + std::max(double(words) * 0.06, 0.8);
    }
};

// The planned gate time of a text read one character at a time, as if it ended where reading
// stopped. Full stops count as the splitter takes them: three in a row end a piece, and one or
// two left over belong to the piece they stand in.
class GatePlan
{
public:
    void add(char32_t c)
    {
        if (c == U'.') {
            if (stops == 0)
                before_stops = piece;
            if (++stops == 3) {
                done += before_stops.seconds() + SEGMENT_GAP_SECONDS;
                piece = {};
                stops = 0;
                return;
            }
        } else {
            stops = 0;
        }
        piece.add(c);
    }

    double seconds() const { return done + piece.seconds(); }

private:
    double done = 0.0; // the finished pieces and the pauses between them
    Piece piece;
    Piece before_stops; // the piece before its run of full stops began
    int stops = 0;
};

// Whether the text read so far, with "…" added where reading stopped, keeps within the budget.
// The "…" joins the last piece, or makes one of its own right after a pause.
bool fits_with_ellipsis(GatePlan plan)
{
    plan.add(U'\u2026');
    return plan.seconds() <= GATE_BUDGET_SECONDS;
}

} // namespace

double planned_gate_seconds(QStringView text)
{
    GatePlan plan;
    for (const char32_t c : text.toUcs4())
        plan.add(c);
    return plan.seconds();
}

BoundedText bound_text(const QString &text)
{
    GatePlan plan;
    qsizetype characters = 0;
    qsizetype keep = 0; // where a cut may fall: the end of the longest beginning that fits
    qsizetype after_word = 0; // the end of the last whole word within it
    bool previous_space = true;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype start = at;
        char32_t c = text[at++].unicode();
        if (QChar::isHighSurrogate(c) && at < text.size() && text[at].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[at++].unicode());
        plan.add(c);
        ++characters;
        if (characters > MAX_TEXT_LENGTH || plan.seconds() > GATE_BUDGET_SECONDS)
            break;
        const bool space = QChar::isSpace(c);
        // A cut before this space ends a whole word, where the text up to it fits.
        if (space && !previous_space && keep == start)
            after_word = start;
        if (characters < MAX_TEXT_LENGTH && fits_with_ellipsis(plan))
            keep = at;
        previous_space = space;
        if (at == text.size())
            return { text, false };
    }
    if (text.isEmpty())
        return { text, false };
    QString kept = text.left(after_word > 0 ? after_word : keep);
    while (!kept.isEmpty() && kept.back().isSpace())
        kept.chop(1);
    return { kept + QChar(0x2026), true };
}
