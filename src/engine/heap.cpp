// The block heap of the passage vectors and the double vectors of the gas
// mortality computation. Blocks are taken and returned with constant-time
// stack operations; the system allocator is called only when the heap is
// sized or grows, once per chunk. Chunks never move, so blocks handed out
// stay valid when the heap grows.
#include "engine/heap.h"

#include "engine/log.h"
#include "engine/notify.h"

#include <cstdio>
#include <cstdlib>

block_heap base_heap = {0, 0, nullptr, nullptr};

namespace {

heap_stack *stack_create(unsigned n)
{
    heap_stack *stack = static_cast<heap_stack *>(calloc(1, sizeof(heap_stack)));
    if (!stack)
        return nullptr;
    stack->entries = static_cast<void **>(calloc(static_cast<size_t>(n) + 1, sizeof(void *)));
    if (!stack->entries) {
        free(stack);
        return nullptr;
    }
    stack->n = n;
    return stack;
}

void stack_destroy(heap_stack *stack)
{
    if (stack) {
        free(stack->entries);
        free(stack);
    }
}

// 0, or 1 when the stack already holds n addresses.
int stack_push(heap_stack *stack, void *address)
{
    unsigned next = stack->top == 0 ? stack->n : stack->top - 1;
    if (next == stack->bottom)
        return 1;
    stack->entries[next] = address;
    stack->top = next;
    return 0;
}

void *stack_pop(heap_stack *stack)
{
    void *address = stack->entries[stack->top];
    if (!address)
        return nullptr;
    stack->entries[stack->top] = nullptr;
    stack->top = stack->top == stack->n ? 0 : stack->top + 1;
    return address;
}

unsigned block_count(const block_heap *heap)
{
    return heap->block_size ? static_cast<unsigned>(heap->total / heap->block_size) : 0;
}

// Pushes every block of the chunk, from its start upward.
int push_chunk(heap_stack *stack, const heap_chunk *chunk, unsigned block_size)
{
    for (size_t offset = 0; offset + block_size <= chunk->size; offset += block_size)
        if (stack_push(stack, chunk->memory + offset))
            return 1;
    return 0;
}

heap_chunk *chunk_create(size_t bytes)
{
    heap_chunk *chunk = static_cast<heap_chunk *>(calloc(1, sizeof(heap_chunk)));
    if (!chunk)
        return nullptr;
    chunk->memory = static_cast<char *>(calloc(bytes, 1));
    if (!chunk->memory) {
        free(chunk);
        return nullptr;
    }
    chunk->size = bytes;
    return chunk;
}

void chunk_destroy(heap_chunk *chunk)
{
    free(chunk->memory);
    free(chunk);
}

int first_sizing(block_heap *heap, unsigned size, unsigned blocks)
{
    // Byte counts are taken in size_t: a Monte Carlo run of many games
    // can need more than 4 GB of blocks.
    heap_chunk *chunk = chunk_create(static_cast<size_t>(size) * blocks);
    if (!chunk)
        return -1;
    heap_stack *stack = stack_create(blocks);
    if (!stack) {
        chunk_destroy(chunk);
        return -1;
    }
    if (push_chunk(stack, chunk, size)) {
        log_msg(L_ERROR, "Programmer error initializing heap structure\n");
        stack_destroy(stack);
        chunk_destroy(chunk);
        return 1;
    }
    heap->block_size = size;
    heap->total = chunk->size;
    heap->free_stack = stack;
    heap->chunks = chunk;
    return 0;
}

int grow(block_heap *heap, unsigned blocks)
{
    unsigned have = block_count(heap);
    heap_chunk *chunk = chunk_create(static_cast<size_t>(blocks - have) * heap->block_size);
    if (!chunk)
        return -1;
    heap_stack *stack = stack_create(blocks);
    if (!stack) {
        chunk_destroy(chunk);
        return -1;
    }
    // The free addresses move to the larger stack, then the new blocks go
    // on top of them.
    heap_stack *old = heap->free_stack;
    void *address;
    while ((address = stack_pop(old)) != nullptr) {
        if (stack_push(stack, address)) {
            stack_destroy(stack);
            chunk_destroy(chunk);
            return 1;
        }
    }
    if (push_chunk(stack, chunk, heap->block_size)) {
        stack_destroy(stack);
        chunk_destroy(chunk);
        return 1;
    }
    stack_destroy(old);
    heap->free_stack = stack;
    heap_chunk **tail = &heap->chunks;
    while (*tail)
        tail = &(*tail)->next;
    *tail = chunk;
    heap->total = static_cast<size_t>(heap->block_size) * blocks;
    return 0;
}

} // namespace

int block_heap_init(block_heap *heap, unsigned size, unsigned blocks)
{
    if (size == 0 || (heap->block_size != 0 && size != heap->block_size))
        return 1;
    if (blocks == 0) {
        unsigned first = (heap->chunks && heap->block_size)
                             ? static_cast<unsigned>(heap->chunks->size / heap->block_size)
                             : 0;
        blocks = first + block_count(heap);
        if (blocks == 0)
            blocks = 100;
    }
    log_msg(L_DEBUG, "Initializing heap with %u blocks of size %u.\n", blocks, size);
    if (!heap->free_stack)
        return first_sizing(heap, size, blocks);
    if (heap->total >= static_cast<size_t>(size) * blocks)
        return 0;
    return grow(heap, blocks);
}

void *block_heap_alloc(block_heap *heap)
{
    return heap->free_stack ? stack_pop(heap->free_stack) : nullptr;
}

int block_heap_free(block_heap *heap, void *block)
{
    if (!block)
        return 0;
    if (!heap->free_stack)
        return 1;
    return stack_push(heap->free_stack, block);
}

void block_heap_release(block_heap *heap)
{
    stack_destroy(heap->free_stack);
    heap_chunk *chunk = heap->chunks;
    while (chunk) {
        heap_chunk *next = chunk->next;
        chunk_destroy(chunk);
        chunk = next;
    }
    *heap = block_heap{0, 0, nullptr, nullptr};
}

int heap_init(unsigned size, unsigned blocks)
{
    const int r = block_heap_init(&base_heap, size, blocks);
    // The model's heap holds the passage vectors: memory that runs out is
    // said with what it was for, before the caller's own message.
    if (r < 0) {
        if (blocks > 0)
            log_msg(L_ERROR, "no memory for %u passage vectors of %u bytes\n", blocks, size);
        else
            log_msg(L_ERROR, "no memory for more passage vectors of %u bytes\n", size);
    }
    return r;
}

void *heap_alloc()
{
    return block_heap_alloc(&base_heap);
}

int heap_free(void *block)
{
    return block_heap_free(&base_heap, block);
}

void nrerror(const char *text)
{
    fprintf(stderr, "Numerical Recipes run-time error...\n");
    fprintf(stderr, "%s\n", text);
    fprintf(stderr, "...now exiting to system...\n");
    // The end of a fatal message: the fatal notice where there is one, the
    // batch run's temporary output files removed, status 1.
    AnnounceFatalError();
}

const char *allocation_what(const std::bad_alloc &failure)
{
    const allocation_failure *named = dynamic_cast<const allocation_failure *>(&failure);
    return named ? named->what() : nullptr;
}

double *dvector(long low, long high, const char *what)
{
    long count = high - low + 2;
    double *v = count > 0 ? static_cast<double *>(malloc(static_cast<size_t>(count) * sizeof(double)))
                          : nullptr;
    if (!v) {
        // The fixed text, then what the vector was for: formatted on the
        // stack, as no memory is left.
        char text[256];
        snprintf(text, sizeof text, "allocation failure in dvector()\nno memory for %s",
                 what ? what : "a vector");
        nrerror(text);
    }
    return v - (low - 1);
}

void free_dvector(double *vector, long low, long high)
{
    (void)high;
    if (vector)
        free(vector + (low - 1));
}
