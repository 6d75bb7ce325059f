// The block heap: one process-wide pool of equal-sized blocks for the
// 732-float passage vectors (one per release, path segment and game). It
// is sized before a run, hands blocks out and takes them back in constant
// time, grows in whole chunks and never gives memory back. Also the
// allocator of double vectors with an arbitrary index range.
#pragma once

#include <cstddef>
#include <new>

// One chunk of block memory; chunks are linked in the order they were added.
struct heap_chunk {
    size_t size;       // bytes
    char *memory;
    heap_chunk *next;
};

// Stack of free block addresses: n addresses in n + 1 entries. A push
// moves top one entry down (0 wraps to n) and is refused when it would
// reach bottom; a pop takes the entry at top and moves top up (n wraps
// to 0); the stack is empty when the entry at top is null.
struct heap_stack {
    unsigned n;
    unsigned top;
    unsigned bottom;
    void **entries;
};

struct block_heap {
    unsigned block_size;    // bytes per block; 0 until the first sizing
    size_t total;           // bytes in all chunks
    heap_stack *free_stack; // null until the first sizing
    heap_chunk *chunks;
};

// Block size of the passage vectors: 732 floats (a year of half-day steps).
enum { PASSAGE_BLOCK_SIZE = 2928 };

// The model's single heap.
extern block_heap base_heap;

// Makes base_heap hold at least `blocks` blocks of `size` bytes; with 0
// blocks it grows (doubles a one-chunk heap; 100 blocks on a new one).
// 0 on success, 1 when the size is 0 or differs from the heap's block size
// or the free stack refuses the blocks, -1 when memory runs out (the heap
// is then as it was).
int heap_init(unsigned size, unsigned blocks);
// A free block of base_heap (contents are what it held before), or null.
void *heap_alloc();
// Returns a block to base_heap: 0, or 1 when the free stack is full (the
// block is then lost to the heap). A null block is ignored.
int heap_free(void *block);

// The same operations on a given heap (the model uses base_heap only).
int block_heap_init(block_heap *heap, unsigned size, unsigned blocks);
void *block_heap_alloc(block_heap *heap);
int block_heap_free(block_heap *heap, void *block);
// Frees all memory of a heap and leaves it unsized. Blocks still out
// become invalid. The model never releases base_heap.
void block_heap_release(block_heap *heap);

// Memory that ran out for something the program can name. Thrown where a
// record a reader needs cannot be made, so that the reading stops there
// (the readers catch std::bad_alloc) and says what could not be had.
class allocation_failure : public std::bad_alloc {
public:
    // `what`: a text that lives as long as the program ("a release").
    explicit allocation_failure(const char *what) noexcept : what_(what) {}
    const char *what() const noexcept override { return what_; }

private:
    const char *what_;
};

// What a failed allocation was for: the text of an allocation_failure,
// else null (memory that ran out inside a library container).
const char *allocation_what(const std::bad_alloc &failure);

// Ends the program with status 1 after writing the allocation failure
// `text` to standard error.
[[noreturn]] void nrerror(const char *text);

// A vector of doubles whose valid indexes run from low - 1 to high
// (high - low + 2 elements), for `what` (named when it cannot be had).
// Failure is fatal (nrerror).
double *dvector(long low, long high, const char *what);
void free_dvector(double *vector, long low, long high);
