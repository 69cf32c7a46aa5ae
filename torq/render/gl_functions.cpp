/*
 * Fills the GlFunctions table through the caller's loader. Each core entry point is looked up by
 * its one name and listed as missing when absent; each optional one is tried by its name and then
 * its alternatives, in order.
 */
#include "torq/render/gl_functions.h"

namespace torq::render {

namespace {

template <class Fn>
Fn resolve(const GlProcLoader& loader, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (void* p = loader(n)) return reinterpret_cast<Fn>(p);
  return nullptr;
}

}  // namespace

std::vector<std::string> GlFunctions::load(const GlProcLoader& loader) {
  std::vector<std::string> missing;
#define TORQ_GL_LOAD_CORE(ret, name, params)  \
  name = resolve<name##_fn>(loader, {#name}); \
  if (!name) missing.emplace_back(#name);
  TORQ_GL_CORE_FUNCTIONS(TORQ_GL_LOAD_CORE)
#undef TORQ_GL_LOAD_CORE
#define TORQ_GL_LOAD_OPTIONAL(ret, name, params, ...) name = resolve<name##_fn>(loader, {#name, __VA_ARGS__});
  TORQ_GL_OPTIONAL_FUNCTIONS(TORQ_GL_LOAD_OPTIONAL)
#undef TORQ_GL_LOAD_OPTIONAL
  return missing;
}

}  // namespace torq::render
