// How an update check ends, and the code that the run logs for it.
#pragma once

namespace quillet::remote_tools {

enum class UpdateOutcome {
    Applied,           // the update is in place and the new executable has been started
    ServerAnswered,    // the server answered without an image (204 none, 503 too busy, other)
    RequestNotBuilt,   // the request could not be built
    NoAnswer,          // no answer: transport failure, time-out, or a body that could not be read
    SignatureMissing,  // the offered image has no signature
    SignatureInvalid,  // its signature does not verify, or there is no key to verify it with
    BodyTooShort,      // the offered image is too short to be an agent
    ReplaceFailed,     // the image could not be staged, proved or put in place
    RestartFailed,     // the new executable did not start; the old one is back in place
    SameVersion,       // the image proved to be the version of the running agent
};

struct UpdateResult {
    UpdateOutcome outcome = UpdateOutcome::NoAnswer;
    // The HTTP status of the answer, with ServerAnswered; else 0.
    int status = 0;

    bool operator==(const UpdateResult&) const = default;

    // The number the run logs: the HTTP status of a ServerAnswered result,
    // else the outcome's own code. -2 is not used. -4, a body of a 200 answer
    // that cannot be read, never occurs: the HTTP call reads the whole body
    // before it answers, so a body it cannot read fails the call, and that is
    // NoAnswer (-3).
    constexpr int Code() const {
        switch (outcome) {
            case UpdateOutcome::Applied:
                return 0;
            case UpdateOutcome::ServerAnswered:
                return status;
            case UpdateOutcome::RequestNotBuilt:
                return -1;
            case UpdateOutcome::NoAnswer:
                return -3;
            case UpdateOutcome::ReplaceFailed:
                return -5;
            case UpdateOutcome::SignatureMissing:
                return -6;
            case UpdateOutcome::SignatureInvalid:
                return -7;
            case UpdateOutcome::RestartFailed:
                return -8;
            case UpdateOutcome::SameVersion:
                return -9;
            case UpdateOutcome::BodyTooShort:
                return 2000;
        }
        return status;
    }
};

}  // namespace quillet::remote_tools
