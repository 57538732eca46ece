#include "dodeca/terminal/picture_pacing.h"

namespace {

// Take one answer, to the request sent at `sentAt`, come at `now`.
void followAnswer(PicturePacing& p, int64_t sentAt, int64_t now)
{
    const int64_t took = now - sentAt;
    if (p.quickest < 0 || took < p.quickest) {
        p.quickest = took;
    }
    const int64_t slack = p.quickest / 4 > answerSlackMilliseconds ? p.quickest / 4 : answerSlackMilliseconds;
    if (took <= p.quickest + slack) {
        if (p.limit < mostPicturesInFlight && (!p.queueSeen || sentAt >= p.lastGrewAt)) {
            ++p.limit;
            p.lastGrewAt = now;
        }
    } else if (took <= p.quickest + 2 * slack) {
        // Late, if not yet by enough to cut: a queue is starting.
        p.queueSeen = true;
    } else if (sentAt >= p.lastCutAt) {
        // Only a request sent after the last cut shows what the cut did:
        // the answers to those before it come late still.
        p.limit = p.limit > 1 ? p.limit / 2 : 1;
        p.lastCutAt = now;
        p.queueSeen = true;
    }
}

int64_t computeLostAfter(const PicturePacing& p)
{
    return 4 * p.quickest > lostAnswerMilliseconds ? 4 * p.quickest : lostAnswerMilliseconds;
}

} // namespace

void restartPicturePacing(PicturePacing& pacing)
{
    pacing = PicturePacing{};
}

void notePictureAnswers(PicturePacing& pacing, AnswerTimes& times, uint32_t answers, int64_t now)
{
    // One at a time, so that each answer's time is that of its own request.
    while (times.answersTimed < answers + times.lost && times.answersTimed < times.requests) {
        const uint32_t next = times.answersTimed;
        const bool timed = times.requests - next <= timedRequests;
        const int64_t sentAt = times.sentAt[next % timedRequests];
        noteAnswers(times, next + 1 - times.lost, now);
        if (timed) {
            followAnswer(pacing, sentAt, now);
        }
    }
    noteAnswers(times, answers, now);
}

bool mayDrawPicture(const PicturePacing& pacing, const AnswerTimes& times, uint32_t answers)
{
    return countOwedAnswers(times, answers) < pacing.limit;
}

int64_t computeTimeUntilAnswerLost(const PicturePacing& pacing, const AnswerTimes& times, uint32_t answers,
                                   int64_t now)
{
    const int64_t askedAt = readOldestOwedRequest(times, answers);
    if (askedAt < 0) {
        return -1;
    }
    const int64_t left = askedAt + computeLostAfter(pacing) - now;
    return left > 0 ? left : 0;
}
