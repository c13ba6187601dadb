/* libtiger160-core: Tiger digests (1996 Tiger, pad byte 0x01) of byte streams
   and files, for C and C++ programs. The digest text renders the Tiger words
   A, B, C each most significant byte first, in lowercase hex, cut to 32, 40
   or 48 characters: Tiger/160 of "abc" is
   f258c1e88414ab2a527ab541ffc5b8bf935f7b95. */
#ifndef TIGER160_H
#define TIGER160_H

#include <stddef.h>
#include <stdint.h>

#if defined(TIGER160_CORE_STATIC)
#define TIGER160_CORE_API /* linked in, no library boundary */
#elif defined(_WIN32)
#if defined(TIGER160_CORE_BUILD)
#define TIGER160_CORE_API __declspec(dllexport)
#else
#define TIGER160_CORE_API __declspec(dllimport)
#endif
#else
#define TIGER160_CORE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Algorithms, with the digest text length of each. */
#define TIGER160_ALG_TIGER128 273 /* 32 characters */
#define TIGER160_ALG_TIGER160 274 /* 40 characters */
#define TIGER160_ALG_TIGER192 275 /* 48 characters */

/* Result codes. */
#define TIGER160_OK 0
#define TIGER160_ERR_ALGORITHM 1 /* not one of the three algorithms */
#define TIGER160_ERR_HANDLE 2    /* no handle given */
#define TIGER160_ERR_CONTEXT 3   /* no digest in progress, or no memory for one */
#define TIGER160_ERR_READ 4      /* the file could not be read to its end */
#define TIGER160_ERR_SIZE 5      /* the file could not be opened or measured */
#define TIGER160_ERR_BUFFER 6    /* the text buffer is too small; nothing was changed */
/* Since 1.1.0, from Tiger160HashOpenFile (and Tiger160HashOpenFiles) only: */
#define TIGER160_ERR_CHANGED 7   /* the file's size or modification time changed while it was read */
#define TIGER160_ERR_TRUNCATED 8 /* the file got shorter while it was read */

/* Room for the longest digest text and its NUL. */
#define TIGER160_TEXT_SIZE 49

/* One digest in progress. Fill it with zeros before Tiger160HashInit; while
   Context is not null the handle owns memory that Tiger160HashFinal releases. */
typedef struct TTiger160Hash {
    void* Context;
    int32_t Algorithm;
    int32_t Passes;
} TTiger160Hash;

TIGER160_CORE_API int32_t Tiger160HashInit(TTiger160Hash* handle, int32_t algorithm);
TIGER160_CORE_API int32_t Tiger160HashUpdate(TTiger160Hash* handle, const void* data, size_t length);
/* Writes the digest text and a NUL into text (textSize bytes) and releases the
   digest in progress. With a buffer too small for the text, returns
   TIGER160_ERR_BUFFER and leaves the handle as it was. */
TIGER160_CORE_API int32_t Tiger160HashFinal(TTiger160Hash* handle, char* text, size_t textSize);

/* The digest text of a whole regular file; text is unchanged on failure. */
TIGER160_CORE_API int32_t Tiger160HashFile(int32_t algorithm, const char* fileName, char* text,
                                           size_t textSize);

/* Since 1.1.0: flags of Tiger160HashOpenFile. TIGER160_READ_AHEAD: a
   regular file of 32 MiB or more is read on a thread of its own, ahead of
   the hashing, through four 256 KiB buffers (on the heap), so that the
   system's copy of the data runs beside the hashing: for a caller with a
   processor to spare. Without the memory or the thread it is read as
   without the flag. */
#define TIGER160_READ_AHEAD 1u

/* Since 1.1.0. An open file as the system gives it: a file descriptor on
   POSIX systems, a HANDLE on Windows. */
#if defined(_WIN32)
typedef void* TTiger160File;
#else
typedef int TTiger160File;
#endif

/* The digest text of what `file` yields from where it stands to its end:
   a regular file, a pipe, a device, standard input. The file is read with
   plain reads until the system reports its end, so files whose size says 0
   or too much (Linux's /proc and /sys) give the digest of their content, as
   when piped; it is neither opened, locked, positioned first nor closed,
   and is left at its end. A regular file is measured before and after the
   reading (one fstat each; on Windows GetFileSizeEx and GetFileTime): if
   it got shorter the result is TIGER160_ERR_TRUNCATED, if its size or modification
   time differ otherwise TIGER160_ERR_CHANGED; either way no digest is
   given, as it would be of no version the file ever had. The end of a
   regular file is taken as reached once as many bytes were read as its
   size said, without a last read; the second measurement confirms it.

   `flags`: 0 or TIGER160_READ_AHEAD (the other bits are reserved, pass 0).
   Returns TIGER160_OK with the text and a NUL in `text` (`textSize` bytes);
   TIGER160_ERR_ALGORITHM, TIGER160_ERR_BUFFER (too small: at least
   TIGER160_TEXT_SIZE is always enough), TIGER160_ERR_HANDLE (a negative
   descriptor, a null or INVALID_HANDLE_VALUE HANDLE); TIGER160_ERR_READ when measuring or reading
   failed, with errno (POSIX) or GetLastError() (Windows) as that call left
   it, for the caller's message. `text` is unchanged on failure.

   Reads go through a buffer of its own: 64 KiB on the calling thread's
   stack, and for regular files larger than 1 MiB a heap buffer of 256 KiB
   (the stack one when that allocation fails), released before returning. A
   large regular file is announced as read sequentially (posix_fadvise).
   Safe to call from any number of threads at once, on different files;
   takes no file lock. */
TIGER160_CORE_API int32_t Tiger160HashOpenFile(int32_t algorithm, TTiger160File file, uint32_t flags,
                                               char* text, size_t textSize);

/* Since 1.2.0. Tiger160HashOpenFile for each of `count` open files, in
   order: the result of files[i] in results[i], its text at texts + i *
   textSize. Regular files of 1 byte to 32 KiB are read whole as soon as
   they are measured and hashed two at a time, the two compressions side
   by side, which takes less time on most processors than one after the
   other; the other files are hashed as Tiger160HashOpenFile hashes them,
   with `flags`. Each file gets the result and the text that
   Tiger160HashOpenFile would give it, and is left at its end.

   A result of TIGER160_ERR_READ ends the call: errno (POSIX) or
   GetLastError() (Windows) is as that file's failing call left it, and the
   files after it are not touched. Returns the number of files handled:
   `count`, or the index of that file plus one. With a bad algorithm, text
   buffer or a null `files`, every result is that code (`count` returned);
   with a null `results`, 0. Uses 64 KiB of the calling thread's stack. */
TIGER160_CORE_API size_t Tiger160HashOpenFiles(int32_t algorithm, const TTiger160File* files, size_t count,
                                               uint32_t flags, char* texts, size_t textSize, int32_t* results);

/* Since 1.3.0: the callbacks of Tiger160HashLanes. `next` gives the next
   open file in *file, with a tag of the caller's in *tag, and returns 1, or
   returns 0 when it has none to give now. `done` is called once for each
   file given, as its result is final: TIGER160_OK with the text (a NUL
   after it) in `text`, else a code of Tiger160HashOpenFile and an empty
   `text`; for TIGER160_ERR_READ, errno (POSIX) or GetLastError()
   (Windows) is as that file's failing call left it, until `done` returns.
   The file is the caller's again then: it may close it. */
typedef int32_t (*TTiger160NextFile)(void* context, TTiger160File* file, size_t* tag);
typedef void (*TTiger160FileDone)(void* context, size_t tag, int32_t result, const char* text);

/* Since 1.3.0. Hashes the open files that `next` gives, each to the result
   and text that Tiger160HashOpenFile would give it with `flags`, through as
   many lanes as the processor gains from hashing side by side
   (Tiger160LaneCount): every regular file, of any size, enters a free lane
   and is read in pieces of 32 KiB, and the lanes' pieces are compressed
   together, block by block; a file that ends gives its result through
   `done` and frees its lane for the next that `next` gives. `next` is asked
   whenever a lane is free, also after it returned 0; the call returns once
   it has returned 0 and every file given is done. A file that is not
   regular (a pipe, a device), and with TIGER160_READ_AHEAD one of 32 MiB
   or more, is hashed by itself as Tiger160HashOpenFile hashes it, the
   lanes waiting meanwhile. Files end in no fixed order; at most
   Tiger160LaneCount() are held at once between `next` and `done`.

   Returns TIGER160_OK; TIGER160_ERR_ALGORITHM, or TIGER160_ERR_HANDLE for
   a null `next` or `done`, without calling either. Memory: one heap
   block of 32 KiB and a little a lane and 64 KiB more, released before it
   returns (without it, each file is hashed by itself through 64 KiB of the
   stack), under 2 KiB of the calling thread's stack, and what
   Tiger160HashOpenFile takes for a file hashed by itself. Safe to call from
   any number of threads at once; the callbacks run on the calling thread. */
TIGER160_CORE_API int32_t Tiger160HashLanes(int32_t algorithm, uint32_t flags, TTiger160NextFile next,
                                            TTiger160FileDone done, void* context);

/* Since 1.3.0. How many files Tiger160HashLanes hashes side by side on
   this processor: 1 where side by side does not pay. */
TIGER160_CORE_API size_t Tiger160LaneCount(void);

#ifdef __cplusplus
}
#endif

#endif
