/*
 * psfile_model.h --
 *
 *	A second, plain account of what the page index must find, for the
 *	fuzz target to compare with: it works on the whole input in memory
 *	and reads every value to its end directly, while the windows it
 *	walks through are the index's.
 */

#ifndef SPLITTER_FUZZ_PSFILE_MODEL_H
#define SPLITTER_FUZZ_PSFILE_MODEL_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "psfile.h"

struct ModelIndex {
    int32_t page_count;	/* -1 not PostScript, 1 one page, else the count */
    bool count_beyond_file;	/* the declared count is refused (page_count
				 * -1): the input is too small for it */
    /* Entry 0 the preamble, then the pages up to the first that runs to
     * the end of the file (which is included); every later page has
     * length 0. */
    std::vector<PageRecord> records;
};

ModelIndex model_index(const uint8_t *data, size_t size);

#endif
