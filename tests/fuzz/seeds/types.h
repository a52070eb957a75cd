/* C declarations the seed writer turns into type libraries and database types: one of every kind
   of type the host's type serialisation knows. */
#include <stddef.h>
#include <stdint.h>

typedef unsigned char byte_t;
typedef int32_t status_t;
typedef __WCHAR_TYPE__ wide_t;

enum color { COLOR_RED = 1, COLOR_GREEN = 2, COLOR_BLUE = 0x7fffffff };
typedef enum { MODE_OFF, MODE_ON = -1 } mode_t_;

struct node;
typedef struct node node_t;
typedef int (*compare_fn)(const void* left, const void* right);

struct node {
  node_t* next;
  struct node* prev;
  const char* name;
  volatile uint64_t counter;
  double weights[4][2];
  long double precise;
  float ratio;
  enum color hue;
  compare_fn compare;
  union {
    int16_t small;
    uint32_t large;
    struct { uint8_t low, high; } halves;
  } value;
  wide_t label[8];
  _Bool flag;
};

union packet {
  byte_t raw[16];
  struct node* link;
};

struct table {
  size_t count;
  struct node** const rows;
  void (*visit)(struct table* self, size_t index, ...);
};

int table_sort(struct table* table, compare_fn compare);
status_t table_find(const struct table* table, const char* name, struct node** found);
void log_message(const char* format, ...);
union packet make_packet(const byte_t* bytes, size_t length);
enum color blend(enum color a, enum color b, mode_t_ mode);

extern struct table global_table;
extern const wide_t greeting[12];
