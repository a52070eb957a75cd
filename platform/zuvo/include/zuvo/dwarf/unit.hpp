#pragma once
// One compilation unit of the DWARF editor and the entries it holds: types, functions, their
// parameters, stack variables and lexical blocks, and global variables.
//
// Every object below is a handle to an entry of its unit. Handles are owned by the caller
// (std::unique_ptr); releasing one leaves the entry in the unit, and a handle keeps its unit's
// contents alive even after the editor that made the unit is gone.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace ZUVO::dwarf {

namespace detail {
class Unit;
struct EntryRef {
  std::shared_ptr<Unit> unit;
  uint32_t die = 0;
};
}  // namespace detail

namespace editor {

class PointerType;
class QualifiedType;

// Common base of every handle: the unit and the entry it stands for.
class Entry {
public:
  explicit Entry(detail::EntryRef ref) : ref_(std::move(ref)) {}
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  virtual ~Entry();

  // The library's own view of the handle.
  const detail::EntryRef& entry_ref() const { return ref_; }

protected:
  detail::EntryRef ref_;
};

// Common base of every type handle.
class Type : public Entry {
public:
  using Entry::Entry;

  // A pointer to this type, sized by the unit's architecture.
  std::unique_ptr<PointerType> pointer_to() const;
  // This type, const or volatile (`const char`, `char *volatile`, `const void`).
  std::unique_ptr<QualifiedType> const_of() const;
  std::unique_ptr<QualifiedType> volatile_of() const;
};

// The absence of a type: a function returning it has no return type, a pointer to it is void*.
class VoidType : public Type {
public:
  using Type::Type;
};

class BaseType : public Type {
public:
  using Type::Type;
  enum class ENCODING : uint32_t {
    NONE = 0,
    ADDRESS = 1,
    SIGNED = 2,
    SIGNED_CHAR = 3,  // a character type; wider than one byte it is written as a UTF character
    UNSIGNED = 4,
    UNSIGNED_CHAR = 5,
    BOOLEAN = 6,
    FLOAT = 7,
  };
};

class PointerType : public Type {
public:
  using Type::Type;
};

class QualifiedType : public Type {
public:
  using Type::Type;
};

// An array type. Its name is not written: in C an array type has none, and a debugger prints a
// named type by its name in place of the declaration (`int [3] a` for `int a[3]`).
class ArrayType : public Type {
public:
  using Type::Type;
};

class Typedef : public Type {
public:
  using Type::Type;
};

// A type the unit cannot describe further: written as an unspecified type with its name.
class GenericType : public Type {
public:
  using Type::Type;
};

class StructType : public Type {
public:
  using Type::Type;
  enum class TYPE : uint32_t { CLASS = 0, STRUCT = 1, UNION = 2 };

  class Member : public Entry {
  public:
    using Entry::Entry;
  };

  void set_size(uint64_t size);
  // A member at a byte offset from the start of the aggregate.
  std::unique_ptr<Member> add_member(std::string_view name, const Type& type, int64_t offset);
  // A bit field: bit_offset counts bits from the start of the aggregate.
  std::unique_ptr<Member> add_bitfield(std::string_view name, const Type& type, uint64_t bit_size,
                                       int64_t bit_offset);
};

class EnumType : public Type {
public:
  using Type::Type;

  class Value : public Entry {
  public:
    using Entry::Entry;
  };

  void set_size(uint64_t size);
  void set_underlying_type(const Type& type);
  std::unique_ptr<Value> add_value(std::string_view name, int64_t value);
};

class FunctionType : public Type {
public:
  using Type::Type;

  class Parameter : public Entry {
  public:
    using Entry::Entry;
  };

  void set_return_type(const Type& type);
  std::unique_ptr<Parameter> add_parameter(const Type& type);
  // Further arguments follow the parameters (C's `...`), whenever this is called.
  void set_variadic();
};

// A global variable, or a stack variable of a function.
class Variable : public Entry {
public:
  using Entry::Entry;

  // The variable lives at this address.
  void set_addr(uint64_t address);
  // The variable lives on the stack of its function, at `offset` bytes from the stack pointer the
  // function was entered with: the two's complement of a signed offset, negative below that stack
  // pointer (locals), positive above it (arguments passed on the stack). On architectures whose
  // calls push the return address (x86, x86-64) the entry stack pointer points at it, so the first
  // stack argument is at the address size.
  void set_stack_offset(uint64_t offset);
  void set_type(const Type& type);
  // Descriptions accumulate, in call order.
  void add_description(std::string_view text);
  void set_external();
};

// A range of code inside a function; blocks nest.
class LexicalBlock : public Entry {
public:
  using Entry::Entry;

  // A nested block [start, end). None when the range is empty or lies outside this block.
  std::unique_ptr<LexicalBlock> add_block(uint64_t start, uint64_t end);
  void add_description(std::string_view text);
};

// A function. Code that an earlier function of the unit already covers stays with that one:
// readers reject functions whose ranges overlap, so the file keeps only the rest.
class Function : public Entry {
public:
  using Entry::Entry;

  struct range_t {
    uint64_t start = 0;
    uint64_t end = 0;  // first address after the range
  };

  class Parameter : public Entry {
  public:
    using Entry::Entry;
    // Locates the parameter in a register, named as the host names the architecture's
    // registers ("rdi", "x0", "r0", ...). False when the architecture has no such register.
    bool assign_register(std::string_view name);
    // Locates the parameter on the stack, as Variable::set_stack_offset does a variable (an
    // argument passed on the stack lies above the entry stack pointer). Replaces a register.
    void set_stack_offset(uint64_t offset);
  };

  using LexicalBlock = editor::LexicalBlock;

  // A single contiguous range [low, high).
  void set_low_high(uint64_t low, uint64_t high);
  // Several ranges, kept in the order given, except that the one holding the entry point set by
  // set_address is written first (debuggers take the first range's start for the entry).
  void set_ranges(const std::vector<range_t>& ranges);
  // The entry point, when it is not the start of the first range.
  void set_address(uint64_t address);
  // Descriptions accumulate, in call order.
  void add_description(std::string_view text);
  void set_return_type(const Type& type);
  std::unique_ptr<Parameter> add_parameter(std::string_view name, const Type& type);
  // Further arguments follow the parameters (C's `...`), whenever this is called.
  void set_variadic();
  std::unique_ptr<Variable> create_stack_variable(std::string_view name);
  // A block [start, end). None when the range is empty or lies outside the function's ranges.
  std::unique_ptr<LexicalBlock> add_lexical_block(uint64_t start, uint64_t end);
  void set_external();
};

class CompilationUnit : public Entry {
public:
  using Entry::Entry;

  void set_producer(std::string_view text);

  std::unique_ptr<VoidType> create_void_type();
  std::unique_ptr<BaseType> create_base_type(std::string_view name, uint64_t size,
                                             BaseType::ENCODING encoding);
  std::unique_ptr<StructType> create_structure(std::string_view name, StructType::TYPE kind);
  std::unique_ptr<EnumType> create_enum(std::string_view name);
  std::unique_ptr<Typedef> create_typedef(std::string_view name, const Type& type);
  std::unique_ptr<ArrayType> create_array(std::string_view name, const Type& element,
                                          uint64_t count);
  std::unique_ptr<FunctionType> create_function_type(std::string_view name);
  std::unique_ptr<GenericType> create_generic_type(std::string_view name);
  std::unique_ptr<Function> create_function(std::string_view name);
  std::unique_ptr<Variable> create_variable(std::string_view name);
};

}  // namespace editor
}  // namespace ZUVO::dwarf
