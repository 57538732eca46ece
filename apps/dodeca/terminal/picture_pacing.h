#pragma once

#include <stdint.h>

#include "dodeca/terminal/terminal_replies.h"

// Each picture is followed by a device attributes request, and the
// terminal answers it once it has read the picture. A picture is drawn only
// while fewer than `limit` of those answers are owed, so that what waits
// for the terminal (in the link between, over ssh say) stays short however
// slow the terminal or the link: a terminal slower than the adapter gets
// fewer pictures, never an older one.
//
// One picture in flight would make the rate one a round trip. The limit
// follows the answers instead: while an answer comes about as soon as the
// quickest did (a picture alone on the link), nothing queues and one more
// may be in flight; once they come late, the pictures are queueing and the
// limit halves. Either change is judged by the answers to requests sent
// after it, a round trip later.

constexpr uint32_t mostPicturesInFlight = 48;
static_assert(mostPicturesInFlight < timedRequests, "every picture in flight is timed");

// An answer this much later than the quickest (or half the quickest,
// whichever is more) still finds no queue: the terminal's own time to draw
// varies by that much.
constexpr int64_t answerSlackMilliseconds = 20;
// An answer owed this long (and four times the quickest answer) is taken to
// be lost, so that it does not stop the pictures.
constexpr int64_t lostAnswerMilliseconds = 1000;

struct PicturePacing {
    uint32_t limit = 1;
    int64_t quickest = -1; // the quickest answer, in milliseconds
    // Until the first queue, each answer in time lets one more picture fly,
    // which doubles the limit a round trip; after it, only an answer to a
    // request sent since the limit last grew does, once a round trip.
    bool queueSeen = false;
    int64_t lastGrewAt = -1;
    int64_t lastCutAt = -1;
};

// Start again, from one picture in flight: the pictures change size (the
// window did), and with it the time one takes alone.
void restartPicturePacing(PicturePacing& pacing);

// Take the device attributes answered so far, `answers`, at `now`: what
// noteAnswers takes into `times`, and each answer's time into the limit.
void notePictureAnswers(PicturePacing& pacing, AnswerTimes& times, uint32_t answers, int64_t now);

// Say whether another picture may be drawn, with `answers` so far.
bool mayDrawPicture(const PicturePacing& pacing, const AnswerTimes& times, uint32_t answers);

// The milliseconds from `now` until the oldest answer owed is to be given
// up as lost (loseOldestAnswer), at least 0; -1 when none is owed.
int64_t computeTimeUntilAnswerLost(const PicturePacing& pacing, const AnswerTimes& times, uint32_t answers,
                                   int64_t now);
