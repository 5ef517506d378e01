// The resource registry: entries from a pool of 512 slots (then the heap),
// a registration list newest first, and a height-balanced name tree.
#include "pc/source/shell/hifile.h"

#include "mosk/cmn/big.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/unpack.h"
#include "mosk/pc/file.h"
#include "mosk/pc/sys.h"
#include "pc/source/shell/system.h"

#include <cstring>
#include <new>
#include <strings.h>

namespace {

// The registry's shared state. Each registered entry is on the list; it is also in the tree unless
// an earlier entry already had its name.
struct HifileState {
  HifileEntry *pool = nullptr; // HIFILE_POOL entries, then the free chain
  // For each free slot the index of the next free one, with -1 as the end.
  int16_t *chain = nullptr;
  int16_t head = -1;
  HifileEntry *list = nullptr;
  HifileEntry *root = nullptr;
  // Zero-terminated folders one after another, closed by an empty string, so an empty list is two
  // zeros.
  char search[HIFILE_SEARCHMAX] = {0, 0};
  // The result buffer of HIFILEfindOnPaths, overwritten by later searches.
  char path[FILE_MAXPATH] = "";
};
HifileState hf;

const char quordel[] = ".quordel";

// ---- entry pool -----------------------------------------------------------

void init_pool()
{
  if (!hf.pool) {
    // One block holds the entries and the chain behind them, so freeing hf.pool frees both. If it
    // cannot be had, head stays -1 and new_entry takes each entry from the heap.
    size_t bytes = HIFILE_POOL * (sizeof(HifileEntry) + sizeof(int16_t));
    void *block = MEM_alloc("hifile entry list", int32_t(bytes), 0);
    if (!block)
      return;
    hf.pool = static_cast<HifileEntry *>(block);
    hf.chain = reinterpret_cast<int16_t *>(hf.pool + HIFILE_POOL);
  }
  for (int i = 0; i < HIFILE_POOL; i++)
    hf.chain[i] = int16_t(i + 1 < HIFILE_POOL ? i + 1 : -1);
  hf.head = 0;
}

bool in_pool(const HifileEntry *e) { return hf.pool && e >= hf.pool && e < hf.pool + HIFILE_POOL; }

HifileEntry *new_entry(const char *name)
{
  HifileEntry *e;
  if (hf.pool && hf.head >= 0) {
    e = hf.pool + hf.head;
    hf.head = hf.chain[hf.head];
  } else {
    e = static_cast<HifileEntry *>(MEM_alloc(name, int32_t(sizeof(HifileEntry)), 0));
    if (!e)
      return nullptr;
  }
  // A reused slot still holds its last entry's fields, so they are all reset here; references and
  // intree start at 0.
  return new (e) HifileEntry{};
}

void give_back(HifileEntry *e)
{
  // The address alone tells where the entry came from. A pool slot goes to the front of the chain:
  // with head 5, giving back slot 2 sets chain[2] to 5 and head to 2.
  if (in_pool(e)) {
    int slot = int(e - hf.pool);
    hf.chain[slot] = hf.head;
    hf.head = int16_t(slot);
  } else {
    MEM_free(e);
  }
}

// ---- name tree ------------------------------------------------------------

int height(HifileEntry *n)
{
  if (!n)
    return 0;
  int hl = height(n->left), hr = height(n->right);
  // The lean of the node: 0 left side taller, 1 level, 2 right side taller. The call walks the
  // whole subtree and refreshes this field in every node of it.
  n->balance = hl > hr ? 0 : hl == hr ? 1 : 2;
  return 1 + (hl > hr ? hl : hr);
}

// Lifts the left child over n and hands n the child's right subtree, which keeps the name order.
// The parent's own link still points to n, so the caller must store the returned node there.
// Balance fields are out of date until height runs again.
HifileEntry *rotate_right(HifileEntry *n)
{
  HifileEntry *l = n->left;
  l->parent = n->parent;
  n->left = l->right;
  if (n->left)
    n->left->parent = n;
  l->right = n;
  n->parent = l;
  return l;
}

HifileEntry *rotate_left(HifileEntry *n)
{
  HifileEntry *r = n->right;
  r->parent = n->parent;
  n->right = r->left;
  if (n->right)
    n->right->parent = n;
  r->left = n;
  n->parent = r;
  return r;
}

HifileEntry *rebalance(HifileEntry *n)
{
  // These calls also refresh the children's balance fields, which the tests below read.
  int hl = height(n->left), hr = height(n->right);
  if (hl - hr >= 2) {
    // A left child that leans right is turned first, or one rotation would only move the excess
    // across. With c over a and b to the right of a, this puts b over a, and the next rotation
    // makes b the root with a and c below.
    if (n->left->balance == 2)
      n->left = rotate_left(n->left);
    return rotate_right(n);
  }
  if (hl - hr <= -2) {
    if (n->right->balance == 0)
      n->right = rotate_right(n->right);
    return rotate_left(n);
  }
  return n;
}

HifileEntry *insert(HifileEntry *node, HifileEntry *e)
{
  int c = strcasecmp(e->name, node->name);
  if (c == 0)
    return node; // the earlier entry keeps the name
  // A reference to the link itself, so assigning side changes the node.
  HifileEntry *&side = c < 0 ? node->left : node->right;
  if (side) {
    side = insert(side, e);
    side->parent = node;
  } else {
    side = e;
    e->parent = node;
    e->intree = 1;
  }
  return rebalance(node);
}

// An entry whose name is taken keeps intree at 0 and lives on the list alone. HIFILEfind does not
// return it, but HIFILErelease and HIFILEdataSize still reach it by its data pointer.
void tree_insert(HifileEntry *e)
{
  e->parent = e->left = e->right = nullptr;
  e->balance = 1;
  if (!hf.root) {
    hf.root = e;
    e->intree = 1;
    return;
  }
  hf.root = insert(hf.root, e);
  hf.root->parent = nullptr;
}

// Takes the greatest entry out of a subtree; returns the subtree's new root.
HifileEntry *take_max(HifileEntry *n, HifileEntry **max)
{
  if (n->right) {
    n->right = take_max(n->right, max);
    if (n->right)
      n->right->parent = n;
    return rebalance(n);
  }
  *max = n;
  // The greatest entry has no right child, so its left subtree can move up into its place.
  HifileEntry *l = n->left;
  if (l)
    l->parent = n->parent;
  return l;
}

void tree_remove(HifileEntry *e)
{
  if (!e->intree)
    return;
  HifileEntry *r;
  if (!e->left)
    r = e->right;
  else if (!e->right)
    r = e->left;
  else {
    // With two children, the greatest entry of the left subtree takes e's place: it sorts after
    // everything left there and before everything on the right.
    HifileEntry *rest = take_max(e->left, &r);
    r->left = rest;
    if (rest)
      rest->parent = r;
    r->right = e->right;
    r->right->parent = r;
  }
  HifileEntry *parent = e->parent;
  if (r) {
    // Set before rebalancing, because a rotation copies this parent link to the node it lifts.
    // Only the subtree at e's place is rebalanced, not its ancestors; the name order holds either
    // way.
    r->parent = parent;
    r = rebalance(r);
  }
  // The parent's links still point to e here, which is how the right side is found.
  if (!parent)
    hf.root = r;
  else if (parent->left == e)
    parent->left = r;
  else
    parent->right = r;
  e->intree = 0;
  e->parent = e->left = e->right = nullptr;
}

// Returns the subtree's height. ok is only ever cleared, so one bad node anywhere fails the whole
// walk.
int check(const HifileEntry *n, const HifileEntry *parent, bool balanced, bool &ok)
{
  if (!n)
    return 0;
  if (n->parent != parent)
    ok = false;
  if (n->left && strcasecmp(n->left->name, n->name) >= 0)
    ok = false;
  if (n->right && strcasecmp(n->right->name, n->name) <= 0)
    ok = false;
  int hl = check(n->left, n, balanced, ok), hr = check(n->right, n, balanced, ok);
  if (balanced && (hl - hr > 1 || hr - hl > 1))
    ok = false;
  return 1 + (hl > hr ? hl : hr);
}

// ---- entries --------------------------------------------------------------

void unlink(HifileEntry *e)
{
  // p points at the link rather than the entry, so the head of the list needs no case of its own.
  for (HifileEntry **p = &hf.list; *p; p = &(*p)->next)
    if (*p == e) {
      *p = e->next;
      break;
    }
  e->next = nullptr;
}

// Does not touch the list, so the caller must take the entry off it first; otherwise the list
// would lead into a freed entry or a free slot.
void drop_entry(HifileEntry *e, bool freedata)
{
  tree_remove(e);
  if (freedata && e->owned && e->data)
    MEM_free(e->data);
  // Short names live inside the entry and have no block of their own.
  if (e->name && e->name != e->inlinename)
    MEM_free(const_cast<char *>(e->name));
  give_back(e);
}

void free_all()
{
  while (hf.list) {
    HifileEntry *e = hf.list;
    hf.list = e->next;
    e->intree = 0; // the whole tree goes
    drop_entry(e, true);
  }
  hf.root = nullptr;
}

bool join(char *out, size_t size, const char *a, const char *sep, const char *b)
{
  size_t la = std::strlen(a), ls = std::strlen(sep), lb = std::strlen(b);
  // The sum must stay below size to leave room for the zero, which the last copy brings along.
  if (la + ls + lb >= size)
    return false;
  std::memcpy(out, a, la);
  std::memcpy(out + la, sep, ls);
  std::memcpy(out + la + ls, b, lb + 1);
  return true;
}

// "<name>.quordel", false when it does not fit.
bool quordel_name(char *out, size_t size, const char *name) { return join(out, size, name, "", quordel); }

// The archive data and its length, loaded (one reference) through the registry.
const void *archive_of(const char *name, int32_t *length)
{
  void *data = HIFILEload(name, 0);
  *length = data ? HIFILEdataSize(data) : 0;
  return data;
}

} // namespace

void HIFILEinit()
{
  // Entries still registered go back to the pool before its free chain is
  // rebuilt: the other way round they would be handed out twice.
  free_all();
  init_pool();
  hf.search[0] = hf.search[1] = 0;
  hf.list = nullptr;
  hf.root = nullptr;
}

void HIFILEshutdown()
{
  // Entries may live in the pool, so they are dropped before its block is freed.
  free_all();
  if (hf.pool)
    MEM_free(hf.pool);
  hf.pool = nullptr;
  hf.chain = nullptr;
  hf.head = -1;
}

int HIFILEaddSearchPath(const char *folder)
{
  if (!folder)
    return 0;
  size_t end = 0;
  for (const char *p = hf.search; *p; p += std::strlen(p) + 1) {
    if (std::strcmp(p, folder) == 0)
      return 1;
    // Ends up at the offset of the closing empty string, where the next folder goes.
    end = size_t(p - hf.search) + std::strlen(p) + 1;
  }
  size_t n = std::strlen(folder);
  // The 2 covers the folder's own zero and the one that closes the list: "data" in an empty list
  // needs 4 + 2 = 6 bytes. An empty folder would read as the end of the list, so it is refused
  // without a report.
  if (n == 0 || end + n + 2 > sizeof hf.search) {
    if (n)
      SYS_errorhook("HIFILEaddSearchPath - SEARCH LIST FULL %.64s\n", folder);
    return 0;
  }
  std::memcpy(hf.search + end, folder, n + 1);
  hf.search[end + n + 1] = 0;
  return 1;
}

int HIFILEsetSearchPath(const char *folder)
{
  // The old list is gone even if the new folder is then refused. The folder must not point into
  // the list itself, since its first bytes are cleared before the copy.
  hf.search[0] = hf.search[1] = 0;
  return HIFILEaddSearchPath(folder);
}

void HIFILEaddDataRoot() { HIFILEaddSearchPath(SYSgetDataRoot(nullptr)); }
const char *HIFILEgetSearchPaths() { return hf.search; }

HifileEntry *HIFILEfind(const char *name)
{
  if (!name)
    return nullptr;
  HifileEntry *n = hf.root;
  while (n) {
    // The comparison must be the one insert uses, or the walk would turn the wrong way.
    int c = strcasecmp(name, n->name);
    if (c == 0)
      return n;
    n = c < 0 ? n->left : n->right;
  }
  return nullptr;
}

// The new entry has no references yet; HIFILEload or the archive code adds them. When this returns
// null, the data has not been freed and no entry holds it.
HifileEntry *HIFILEregister(const char *name, void *data, int32_t size, int owned)
{
  if (!name)
    return nullptr;
  HifileEntry *e = new_entry(name);
  if (!e)
    return nullptr;
  size_t n = std::strlen(name);
  // A name of 16 characters takes 17 bytes with its zero and still fits the 18 in the entry.
  if (n <= HIFILE_INLINENAME) {
    std::memcpy(e->inlinename, name, n + 1);
    e->name = e->inlinename;
  } else {
    char *copy = static_cast<char *>(MEM_alloc("filename", int32_t(n + 1), 0));
    if (!copy) {
      give_back(e);
      return nullptr;
    }
    std::memcpy(copy, name, n + 1);
    e->name = copy;
  }
  e->data = data;
  // A size of 0 is looked up from the block only for owned data; for data inside another block it
  // stays 0.
  e->size = size ? size : (data && owned ? MEM_blocksize(data) : 0);
  e->owned = uint8_t(owned ? 1 : 0);
  e->next = hf.list;
  hf.list = e;
  tree_insert(e);
  return e;
}

const char *HIFILEfindOnPaths(const char *name)
{
  if (!name || !name[0])
    return nullptr;
  // The name as given is tried first, before any search folder.
  if (std::strlen(name) < sizeof hf.path && FILE_exists(name)) {
    std::memcpy(hf.path, name, std::strlen(name) + 1);
    return hf.path;
  }
  const char *root = SYSpathsReady() ? SYSgetDataRoot(nullptr) : nullptr;
  for (const char *p = hf.search; *p; p += std::strlen(p) + 1) {
    size_t n = std::strlen(p);
    // A backslash is added unless the folder ends in one: "fe" and "a.fsh" give "fe\a.fsh".
    const char *sep = n && p[n - 1] != '\\' ? "\\" : "";
    char rel[FILE_MAXPATH];
    if (!join(rel, sizeof rel, p, sep, name))
      continue;
    if (FILE_exists(rel)) {
      std::memcpy(hf.path, rel, std::strlen(rel) + 1);
      return hf.path;
    }
    // Each folder is tried as it stands and then below the data root. The candidate is built in
    // hf.path itself, so a failed search can also spoil an earlier result.
    if (root && root[0] && join(hf.path, sizeof hf.path, root, "", rel) && FILE_exists(hf.path))
      return hf.path;
  }
  return nullptr;
}

const char *HIFILEfindViv(const char *name)
{
  if (!name)
    return nullptr;
  // Everything from the first dot on must be exactly ".fsh" in lower case, so "a.b.fsh" and
  // "A.FSH" find nothing.
  const char *dot = std::strchr(name, '.');
  if (!dot || std::strcmp(dot, ".fsh") != 0)
    return nullptr;
  size_t base = size_t(dot - name);
  // Text from a newline on is not part of the archive's name: "a\nb.fsh" looks for "a.viv".
  const char *nl = std::strchr(name, '\n');
  if (nl && size_t(nl - name) < base)
    base = size_t(nl - name);
  char viv[FILE_MAXPATH];
  // The 5 is ".viv" with its zero.
  if (base + 5 > sizeof viv)
    return nullptr;
  std::memcpy(viv, name, base);
  std::memcpy(viv + base, ".viv", 5);
  return HIFILEfindOnPaths(viv);
}

void *HIFILEunpack(const void *packed, int32_t length, int32_t *size)
{
  if (size)
    *size = 0;
  if (!packed || length <= 0)
    return nullptr;
  const uint8_t *src = static_cast<const uint8_t *>(packed);
  uint32_t full = UNPACK_size(src, size_t(length));
  // A member that is not packed is taken as it stands.
  int32_t n = full ? int32_t(full) : length;
  void *out = MEM_alloc("Uncompressed buffer", n, 0);
  if (!out)
    return nullptr;
  if (full) {
    // A result shorter than announced counts as a failure. The block is freed and size keeps the 0
    // set at the start.
    if (UNPACK_data(src, size_t(length), static_cast<uint8_t *>(out), full) != full) {
      MEM_free(out);
      return nullptr;
    }
  } else {
    std::memcpy(out, packed, size_t(length));
  }
  if (size)
    *size = n;
  return out;
}

void *HIFILEunpackEntry0(const void *archive, int32_t length, int32_t *size)
{
  if (size)
    *size = 0;
  uint32_t offset = 0, msize = 0;
  if (!archive || length <= 0 ||
      !BIG_findentry(archive, size_t(length), nullptr, 0, &offset, &msize) || msize == 0)
    return nullptr;
  // Only a member that lies whole inside the image is read.
  const void *member = BIG_entrybynumber(archive, size_t(length), 0);
  if (!member) {
    SYS_errorhook("HIFILEunpackEntry0 - MEMBER OUTSIDE THE ARCHIVE (%u bytes at %u of %d)\n", msize, offset,
                  int(length));
    return nullptr;
  }
  return HIFILEunpack(member, int32_t(msize), size);
}

void *HIFILEloadQuordel(const char *name, int32_t *size)
{
  char q[FILE_MAXPATH];
  if (!name || !quordel_name(q, sizeof q, name))
    return nullptr;
  HifileEntry *e = HIFILEfind(q);
  if (!e || !e->data)
    return nullptr;
  // The packed entry stays registered; the caller gets a separate block and has to free or
  // register it.
  return HIFILEunpack(e->data, e->size, size);
}

// Tries four sources in order: an entry of that name, a packed archive member, a file on the
// search paths, and the first member of a ".viv" archive. What the last three yield is registered
// under the plain name, so the next call finds it at once.
void *HIFILEload(const char *name, int heapflags)
{
  HifileEntry *e = HIFILEfind(name);
  if (!e) {
    int32_t size = 0;
    const char *path;
    // data is null in the branches that follow but still in scope, so they reuse it.
    if (void *data = HIFILEloadQuordel(name, &size)) {
      e = HIFILEregister(name, data, size, 1);
    } else if ((path = HIFILEfindOnPaths(name)) != nullptr) {
      data = FILE_load(path, heapflags);
      if (!data)
        return nullptr; // found but unreadable: nothing is registered
      e = HIFILEregister(name, data, MEM_blocksize(data), 1);
    } else if ((path = HIFILEfindViv(name)) != nullptr) {
      void *archive = FILE_load(path, 0);
      if (!archive)
        return nullptr;
      data = HIFILEunpackEntry0(archive, MEM_blocksize(archive), &size);
      // The member was unpacked or copied into its own block, so the archive is not needed any
      // longer.
      MEM_free(archive);
      if (!data)
        return nullptr;
      e = HIFILEregister(name, data, size, 1);
    }
    if (!e)
      return nullptr;
  }
  // A new entry goes from 0 to 1 here. Each successful load needs its own HIFILErelease.
  e->references++;
  return e->data;
}

void HIFILErelease(void *data)
{
  if (!data)
    return;
  for (HifileEntry *e = hf.list; e; e = e->next)
    if (e->data == data) {
      // An entry that was registered but not loaded has 0 references and is left alone. At the
      // last reference it is unlinked before it is dropped, since dropping gives its memory back.
      if (e->references > 0 && --e->references == 0) {
        unlink(e);
        drop_entry(e, true);
      }
      return;
    }
}

int32_t HIFILEdataSize(const void *data)
{
  if (!data)
    return 0;
  for (HifileEntry *e = hf.list; e; e = e->next)
    if (e->data == data)
      return e->size;
  return 0;
}

namespace {

// The packed entries point straight into the archive and do not own their bytes, so the archive
// must stay in memory as long as they are registered.
void register_members(const void *archive, int32_t length, bool unpacked, const char *name)
{
  uint32_t count = BIG_entrycount(archive, size_t(length));
  for (uint32_t i = 0; i < count; i++) {
    char member[FILE_MAXPATH], q[FILE_MAXPATH];
    uint32_t offset = 0, size = 0;
    // A directory may claim more members than it holds: the walk ends with
    // the last entry found.
    if (!BIG_findentry(archive, size_t(length), nullptr, int(i), &offset, &size))
      break;
    if (!BIG_entryname(archive, size_t(length), int(i), member, sizeof member))
      continue;
    if (!quordel_name(q, sizeof q, member)) {
      SYS_errorhook("HIFILEregisterArchive - NAME TOO LONG %.64s\n", member);
      continue;
    }
    // A damaged directory may place a member outside the file: such a
    // member is reported and left out, the others are registered.
    const void *inside = BIG_entrybynumber(archive, size_t(length), int(i));
    if (!inside) {
      SYS_errorhook("HIFILEregisterArchive - MEMBER OUTSIDE THE ARCHIVE %.64s: %.64s (%u bytes at %u of %d)\n",
                    name ? name : "", member, size, offset, int(length));
      continue;
    }
    void *bytes = const_cast<void *>(inside);
    // The unpacked copy goes under the member's own name, where HIFILEload finds it first. It owns
    // its block and starts without references.
    if (unpacked) {
      int32_t n = 0;
      if (void *u = HIFILEunpack(bytes, int32_t(size), &n))
        HIFILEregister(member, u, n, 1);
    }
    // The packed bytes are registered as well, with one reference standing for the archive's
    // registration.
    if (HifileEntry *e = HIFILEregister(q, bytes, int32_t(size), 0))
      e->references = 1;
  }
}

} // namespace

void HIFILEregisterArchive(const char *name)
{
  int32_t length;
  // The reference taken by archive_of is kept on purpose: it holds the image in memory for the
  // members. HIFILEunregisterArchive gives it back.
  if (const void *archive = archive_of(name, &length))
    register_members(archive, length, false, name);
}

void HIFILEregisterArchiveUnpacked(const char *name)
{
  int32_t length;
  if (const void *archive = archive_of(name, &length))
    register_members(archive, length, true, name);
}

void HIFILEregisterArchiveImage(void *archive, int32_t length, const char *name)
{
  // Owned, so the image is freed with its entry and the caller must not free it. No reference is
  // taken here.
  HIFILEregister(name, archive, length, 1);
  if (archive)
    register_members(archive, length, false, name);
}

void HIFILEunregisterArchive(const char *name)
{
  int32_t length;
  void *archive = const_cast<void *>(archive_of(name, &length));
  if (!archive)
    return;
  uint32_t count = BIG_entrycount(archive, size_t(length));
  // Members go before the archive, because the walk reads their names from it and their data lies
  // in it. Copies registered under the members' own names are separate blocks and stay.
  for (uint32_t i = 0; i < count; i++) {
    char member[FILE_MAXPATH], q[FILE_MAXPATH];
    if (!BIG_findentry(archive, size_t(length), nullptr, int(i), nullptr, nullptr))
      break;
    if (!BIG_entryname(archive, size_t(length), int(i), member, sizeof member) ||
        !quordel_name(q, sizeof q, member))
      continue;
    if (HifileEntry *e = HIFILEfind(q)) {
      unlink(e);
      // Without freeing the data, which is part of the archive's block.
      drop_entry(e, false);
    }
  }
  // One release for the reference archive_of just took, one for the reference kept at
  // registration. An image that was registered directly has only the first; it is freed then, and
  // the second call finds no entry and does nothing.
  HIFILErelease(archive);
  HIFILErelease(archive);
}

int32_t HIFILEreadInto(const char *name, void *dest, int32_t capacity)
{
  // A registered entry decides the result: when it has no data or is too large, the disk is not
  // tried. No reference is taken, as the bytes are copied out.
  if (HifileEntry *e = HIFILEfind(name)) {
    if (!e->data || e->size > capacity)
      return 0;
    std::memcpy(dest, e->data, size_t(e->size));
    return e->size;
  }
  const char *path = HIFILEfindOnPaths(name);
  if (!path)
    return 0;
  int32_t size = FILE_size(path);
  // The size is checked before loading, so a file that is too large gives 0 and not a cut copy.
  if (size <= 0 || size > capacity)
    return 0;
  return FILE_loadat(path, dest, capacity);
}

int32_t HIFILEgetSize(const char *name)
{
  // A file on the paths comes before a packed member. An entry under the plain name is not
  // consulted.
  if (const char *path = HIFILEfindOnPaths(name))
    return FILE_size(path);
  char q[FILE_MAXPATH];
  if (!name || !quordel_name(q, sizeof q, name))
    return 0;
  HifileEntry *e = HIFILEfind(q);
  if (!e || !e->data)
    return 0;
  // The unpacked size is read without unpacking; 0 marks data that is not packed, whose own size
  // counts.
  uint32_t full = UNPACK_size(static_cast<const uint8_t *>(e->data), size_t(e->size));
  return full ? int32_t(full) : e->size;
}

bool HIFILEisBareName(const char *name)
{
  if (!name || !name[0] || std::strlen(name) >= 64)
    return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
    return false;
  // The cast matters where char is signed: bytes from 0x80 up would be negative and fail the test
  // for control characters.
  for (const char *p = name; *p; p++)
    if (*p == '/' || *p == '\\' || *p == ':' || static_cast<unsigned char>(*p) < 0x20)
      return false;
  return true;
}

int HIFILEtreeCheck(int balanced)
{
  bool ok = true;
  int h = check(hf.root, nullptr, balanced != 0, ok);
  return ok ? h : -1;
}

int HIFILEpooledCount()
{
  int n = 0;
  // Walks the list and not the tree, so entries with a repeated name count too.
  for (HifileEntry *e = hf.list; e; e = e->next)
    n += in_pool(e) ? 1 : 0;
  return n;
}
