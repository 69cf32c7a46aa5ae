/* The archive bridge: five C functions over the current archive, exported
 * by name from the shared library torq_imgarchive. Paths are zero-terminated
 * single-byte strings. No call reports failure to the caller beyond the
 * documented results, and none crashes on a bad index, a null pointer or a
 * missing file: a failed call leaves the archive and the destination as
 * they were. */
#ifndef TORQ_CATALOGUE_IMG_IMGBRIDGE_H
#define TORQ_CATALOGUE_IMG_IMGBRIDGE_H

#if defined(_WIN32)
#if defined(TORQ_IMGBRIDGE_BUILD)
#define IMGBRIDGE_API __declspec(dllexport)
#else
#define IMGBRIDGE_API __declspec(dllimport)
#endif
#else
#define IMGBRIDGE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the archive and makes it the current one. Returns 1 on success;
 * on failure returns 0 and there is no current archive (count 0). */
IMGBRIDGE_API int IMGLoadImg(const char* path);

/* Number of entries of the current archive; 0 when none is open. */
IMGBRIDGE_API int IMGFileCount(void);

/* Fills the 32 bytes at `record` with entry `index`'s directory record:
 * bytes 0-7 position and size as stored, 8-31 the name, zero-padded.
 * Returns 1; for a bad index fills zeros and returns 0. */
IMGBRIDGE_API int IMGGetThisFile(unsigned char* record, int index);

/* Writes entry `index`'s bytes to `dest_path` (created or overwritten).
 * Returns 1 on success, 0 on failure. */
IMGBRIDGE_API int IMGExportFile(int index, const char* dest_path);

/* Replaces entry `index`'s content with the whole file `source_path`,
 * keeping its name and index. `reserved` is 0 and ignored. Returns 1 on
 * success, 0 on failure (the archive then unchanged). */
IMGBRIDGE_API int IMGReplaceFile(int index, const char* source_path, int reserved);

#ifdef __cplusplus
}
#endif

#endif
