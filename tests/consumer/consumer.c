/* Uses libtiger160-core through its public header: the digest of "abc" fed
   in pieces, then of each file named on the command line, by name, from an
   open descriptor, two side by side and four through the lanes. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <tiger160/tiger160.h>

/* Tiger160HashLanes over four descriptors, the texts kept by tag. */
struct TLanesRun {
    int Fds[4];
    /* Both the number of descriptors handed out and the index of the next one, so it also serves
       as the tag: the third call finds 2 here, gives out Fds[2] with tag 2 and leaves 3. */
    size_t Given;
    char Texts[4][TIGER160_TEXT_SIZE];
    int Bad;
};

/* Hands out the descriptors in order, one a call, returning 1 with file and tag filled in, or 0
   once all four are gone. It closes nothing: main opened them and closes them after the run. */
static int32_t NextFile(void* context, TTiger160File* file, size_t* tag) {
    struct TLanesRun* run = context;
    if (run->Given == 4) return 0;
    *tag = run->Given;
    *file = run->Fds[run->Given++];
    return 1;
}

/* Files a text under the tag NextFile gave its descriptor, so the order in which files finish does
   not matter. One failed result marks the whole run bad. */
static void FileDone(void* context, size_t tag, int32_t result, const char* text) {
    struct TLanesRun* run = context;
    if (result != TIGER160_OK) run->Bad = 1;
    strcpy(run->Texts[tag], text);
}

int main(int argc, char** argv) {
    TTiger160Hash hash = {0};
    char text[TIGER160_TEXT_SIZE];
    if (Tiger160HashInit(&hash, TIGER160_ALG_TIGER160) != TIGER160_OK ||
        Tiger160HashUpdate(&hash, "a", 1) != TIGER160_OK ||
        Tiger160HashUpdate(&hash, "bc", 2) != TIGER160_OK ||
        Tiger160HashFinal(&hash, text, sizeof text) != TIGER160_OK) {
        fprintf(stderr, "consumer: hashing \"abc\" failed\n");
        return 1;
    }
    /* A buffer without room for the text and its NUL changes nothing. */
    char small[40];
    TTiger160Hash empty = {0};
    /* The digest text is 40 characters, so with its NUL it needs 41 bytes and small is one short.
       The second Final on the same state must still succeed and, as nothing was fed in, give the
       digest of empty input. */
    if (Tiger160HashInit(&empty, TIGER160_ALG_TIGER160) != TIGER160_OK ||
        Tiger160HashFinal(&empty, small, sizeof small) != TIGER160_ERR_BUFFER ||
        Tiger160HashFinal(&empty, text, sizeof text) != TIGER160_OK ||
        strcmp(text, "24f0130c63ac933216166e76b1bb925ff373de2d") != 0) {
        fprintf(stderr, "consumer: a short buffer was not refused cleanly\n");
        return 1;
    }
    /* The state has been through Final, so Init starts it afresh before it is used again. */
    if (Tiger160HashInit(&hash, TIGER160_ALG_TIGER160) != TIGER160_OK ||
        Tiger160HashUpdate(&hash, "abc", 3) != TIGER160_OK ||
        Tiger160HashFinal(&hash, text, sizeof text) != TIGER160_OK) {
        return 1;
    }
    if (strcmp(text, "f258c1e88414ab2a527ab541ffc5b8bf935f7b95") != 0) {
        fprintf(stderr, "consumer: wrong digest of \"abc\": %s\n", text);
        return 1;
    }
    /* Once set to 1 it stays so: later files are still checked, but the exit code reports the
       failure. */
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        /* This text is the reference that the three other ways below are compared with; without it
           the file is skipped. */
        const int rc = Tiger160HashFile(TIGER160_ALG_TIGER160, argv[i], text, sizeof text);
        if (rc != TIGER160_OK) {
            fprintf(stderr, "consumer: %s: result code %d\n", argv[i], rc);
            status = 1;
            continue;
        }
        char fromFd[TIGER160_TEXT_SIZE] = "";
        const int fd = open(argv[i], O_RDONLY);
        if (fd < 0 || Tiger160HashOpenFile(TIGER160_ALG_TIGER160, fd, 0, fromFd, sizeof fromFd) != TIGER160_OK ||
            strcmp(fromFd, text) != 0) {
            fprintf(stderr, "consumer: %s: the open file's digest differs: %s\n", argv[i], fromFd);
            status = 1;
        }
        if (fd >= 0) close(fd);
        /* The same file twice in one call: hashed side by side. */
        const int fds[2] = {open(argv[i], O_RDONLY), open(argv[i], O_RDONLY)};
        /* One block for both texts: the second starts TIGER160_TEXT_SIZE bytes after the first. */
        char texts[2 * TIGER160_TEXT_SIZE] = "";
        int32_t results[2] = {-1, -1};
        if (Tiger160HashOpenFiles(TIGER160_ALG_TIGER160, fds, 2, 0, texts, TIGER160_TEXT_SIZE, results) != 2 ||
            results[0] != TIGER160_OK || results[1] != TIGER160_OK || strcmp(texts, text) != 0 ||
            strcmp(texts + TIGER160_TEXT_SIZE, text) != 0) {
            fprintf(stderr, "consumer: %s: the digests of the open files differ: %s\n", argv[i], texts);
            status = 1;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k] >= 0) close(fds[k]);
        }
        /* The same file four times through the lanes. */
        struct TLanesRun lanes = {{0}, 0, {{0}}, 0};
        /* Each open has a file offset of its own, so reading through one descriptor does not move
           the others. */
        for (int k = 0; k < 4; ++k) lanes.Fds[k] = open(argv[i], O_RDONLY);
        if (Tiger160LaneCount() < 1 || Tiger160HashLanes(TIGER160_ALG_TIGER160, 0, NextFile, FileDone, &lanes) != 0) {
            lanes.Bad = 1;
        }
        for (int k = 0; k < 4; ++k) {
            /* Texts starts zeroed, so a tag that was never reported compares as an empty string
               and fails here. */
            if (strcmp(lanes.Texts[k], text) != 0) lanes.Bad = 1;
            if (lanes.Fds[k] >= 0) close(lanes.Fds[k]);
        }
        if (lanes.Bad) {
            fprintf(stderr, "consumer: %s: the digests of the lanes differ\n", argv[i]);
            status = 1;
        }
        printf("%s  %s\n", text, argv[i]);
    }
    return status;
}
