/*
 * Bytes from each wait go through the reply scanner, which parts keys from answers; the running
 * count of answers then decides when a picture may follow and when reading may stop.
 */
#include "dodeca/terminal/terminal_input.h"

uint32_t countAnswers(const TerminalInput& input)
{
    return input.scanner.replies.deviceAttributes;
}

uint32_t countOwed(const TerminalInput& input)
{
    return countOwedAnswers(input.answerTimes, countAnswers(input));
}

void takeInput(TerminalInput& input, const uint8_t* bytes, uint32_t count, bool closed, int64_t now)
{
    if (count > 0) {
        scanTerminalInput(input.scanner, bytes, count, now, input.keys);
    } else if (input.reads) {
        expireHeldInput(input.scanner, now, input.keys);
    }
    if (closed) {
        input.closed = true;
        giveUpHeldInput(input.scanner, input.keys);
    }
    // This comes after the scan, so that the count includes answers among the bytes just taken.
    notePictureAnswers(input.pacing, input.answerTimes, countAnswers(input), now);
}

bool holdsKey(const TerminalInput& input)
{
    return input.keys.count > 0 || input.closed;
}

bool isPictureDue(TerminalInput& input, int64_t now)
{
    if (!input.pacesPictures) {
        return true;
    }
    // Each pass gives up one answer and asks again, so no more are lost than the next picture
    // needs: three requests without an answer owe two after one pass.
    while (!mayDrawPicture(input.pacing, input.answerTimes, countAnswers(input)) &&
           computeTimeUntilAnswerLost(input.pacing, input.answerTimes, countAnswers(input), now) == 0) {
        loseOldestAnswer(input.answerTimes, countAnswers(input));
    }
    return mayDrawPicture(input.pacing, input.answerTimes, countAnswers(input));
}

bool stopReadingUnneededInput(TerminalInput& input, bool readsUnpaced)
{
    // A sequence half read keeps the reading on, or its rest would stay on the tty.
    if (!input.reads || readsUnpaced || input.pacesPictures || countOwed(input) > 0 ||
        isInputHeld(input.scanner)) {
        return false;
    }
    input.reads = false;
    return true;
}
