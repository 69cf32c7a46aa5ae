// The one table of GL entry points the drawing code calls.
//
// The table is filled from whatever context the caller made current: a
// Qt context (QOpenGLContext::getProcAddress) or an OSMesa context
// (OSMesaGetProcAddress). Nothing in torq/render links a GL library, so a
// binary never ends up with two GL implementations whose symbols shadow
// each other.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "torq/core/error.h"

namespace torq::render {

// The context cannot do what was asked (no GL 1.1 entry points, no
// off-screen framebuffer, no context at all).
class RenderError : public Error {
 public:
  using Error::Error;
};

// Resolves one entry point by name; nullptr when the context has none.
using GlProcLoader = std::function<void*(const char* name)>;

// Entry points of OpenGL 1.1 that every context has: (return type, name,
// parameter list).
#define TORQ_GL_CORE_FUNCTIONS(X)                                                                               \
  X(const GLubyte*, glGetString, (GLenum name))                                                                 \
  X(GLenum, glGetError, (void))                                                                                 \
  X(void, glGetIntegerv, (GLenum pname, GLint * data))                                                          \
  X(void, glGetFloatv, (GLenum pname, GLfloat * data))                                                          \
  X(GLboolean, glIsEnabled, (GLenum cap))                                                                       \
  X(void, glGetTexEnviv, (GLenum target, GLenum pname, GLint * params))                                         \
  X(void, glGetTexLevelParameteriv, (GLenum target, GLint level, GLenum pname, GLint * params))                 \
  X(void, glGetTexParameteriv, (GLenum target, GLenum pname, GLint * params))                                   \
  X(void, glGetTexGeniv, (GLenum coord, GLenum pname, GLint * params))                                          \
  X(void, glGetLightfv, (GLenum light, GLenum pname, GLfloat * params))                                         \
  X(void, glGetMaterialfv, (GLenum face, GLenum pname, GLfloat * params))                                       \
  X(void, glClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a))                                       \
  X(void, glClearDepth, (GLclampd depth))                                                                       \
  X(void, glClear, (GLbitfield mask))                                                                           \
  X(void, glShadeModel, (GLenum mode))                                                                          \
  X(void, glEnable, (GLenum cap))                                                                               \
  X(void, glDisable, (GLenum cap))                                                                              \
  X(void, glDepthFunc, (GLenum func))                                                                           \
  X(void, glDepthMask, (GLboolean flag))                                                                        \
  X(void, glHint, (GLenum target, GLenum mode))                                                                 \
  X(void, glLightfv, (GLenum light, GLenum pname, const GLfloat* params))                                       \
  X(void, glMaterialfv, (GLenum face, GLenum pname, const GLfloat* params))                                     \
  X(void, glMaterialf, (GLenum face, GLenum pname, GLfloat param))                                              \
  X(void, glColorMaterial, (GLenum face, GLenum mode))                                                          \
  X(void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h))                                                 \
  X(void, glMatrixMode, (GLenum mode))                                                                          \
  X(void, glLoadIdentity, (void))                                                                               \
  X(void, glLoadMatrixf, (const GLfloat* m))                                                                    \
  X(void, glMultMatrixf, (const GLfloat* m))                                                                    \
  X(void, glPushMatrix, (void))                                                                                 \
  X(void, glPopMatrix, (void))                                                                                  \
  X(void, glTranslatef, (GLfloat x, GLfloat y, GLfloat z))                                                      \
  X(void, glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z))                                          \
  X(void, glScalef, (GLfloat x, GLfloat y, GLfloat z))                                                          \
  X(void, glOrtho, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f))                    \
  X(void, glPolygonMode, (GLenum face, GLenum mode))                                                            \
  X(void, glBlendFunc, (GLenum sfactor, GLenum dfactor))                                                        \
  X(void, glAlphaFunc, (GLenum func, GLclampf ref))                                                             \
  X(void, glBegin, (GLenum mode))                                                                               \
  X(void, glEnd, (void))                                                                                        \
  X(void, glVertex3f, (GLfloat x, GLfloat y, GLfloat z))                                                        \
  X(void, glNormal3f, (GLfloat x, GLfloat y, GLfloat z))                                                        \
  X(void, glTexCoord2f, (GLfloat s, GLfloat t))                                                                 \
  X(void, glColor3f, (GLfloat r, GLfloat g, GLfloat b))                                                         \
  X(void, glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a))                                              \
  X(void, glColor4ub, (GLubyte r, GLubyte g, GLubyte b, GLubyte a))                                             \
  X(void, glGenTextures, (GLsizei n, GLuint * textures))                                                        \
  X(void, glDeleteTextures, (GLsizei n, const GLuint* textures))                                                \
  X(void, glBindTexture, (GLenum target, GLuint texture))                                                       \
  X(void, glTexImage2D,                                                                                         \
    (GLenum target, GLint level, GLint internal_format, GLsizei w, GLsizei h, GLint border, GLenum format,      \
     GLenum type, const void* pixels))                                                                          \
  X(void, glCopyTexImage2D,                                                                                     \
    (GLenum target, GLint level, GLenum internal_format, GLint x, GLint y, GLsizei w, GLsizei h, GLint border)) \
  X(void, glTexParameteri, (GLenum target, GLenum pname, GLint param))                                          \
  X(void, glTexEnvi, (GLenum target, GLenum pname, GLint param))                                                \
  X(void, glTexEnvf, (GLenum target, GLenum pname, GLfloat param))                                              \
  X(void, glTexGeni, (GLenum coord, GLenum pname, GLint param))                                                 \
  X(void, glPixelStorei, (GLenum pname, GLint param))                                                           \
  X(void, glReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels))     \
  X(void, glFlush, (void))                                                                                      \
  X(void, glFinish, (void))                                                                                     \
  X(void, glEnableClientState, (GLenum array))                                                                  \
  X(void, glDisableClientState, (GLenum array))                                                                 \
  X(void, glVertexPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer))                      \
  X(void, glNormalPointer, (GLenum type, GLsizei stride, const void* pointer))                                  \
  X(void, glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer))                    \
  X(void, glColorPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer))                       \
  X(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices))

// Entry points that depend on the GL version or on extensions: (return
// type, name, parameter list, further names tried in order). Each may be
// null; whether a feature may be used is decided by GlCapabilities, since
// some loaders answer every name.
#define TORQ_GL_OPTIONAL_FUNCTIONS(X)                                                                              \
  X(void, glCompressedTexImage2DARB,                                                                               \
    (GLenum target, GLint level, GLenum internal_format, GLsizei w, GLsizei h, GLint border, GLsizei size,         \
     const void* data),                                                                                            \
    "glCompressedTexImage2D")                                                                                      \
  X(void, glActiveTextureARB, (GLenum texture), "glActiveTexture")                                                 \
  X(void, glClientActiveTextureARB, (GLenum texture), "glClientActiveTexture")                                     \
  X(void, glMultiTexCoord2f, (GLenum target, GLfloat s, GLfloat t), "glMultiTexCoord2fARB")                        \
  X(void, glGenBuffers, (GLsizei n, GLuint * buffers), "glGenBuffersARB")                                          \
  X(void, glDeleteBuffers, (GLsizei n, const GLuint* buffers), "glDeleteBuffersARB")                               \
  X(void, glBindBuffer, (GLenum target, GLuint buffer), "glBindBufferARB")                                         \
  X(void, glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage), "glBufferDataARB")       \
  X(void, glGenFramebuffers, (GLsizei n, GLuint * ids), "glGenFramebuffersEXT")                                    \
  X(void, glDeleteFramebuffers, (GLsizei n, const GLuint* ids), "glDeleteFramebuffersEXT")                         \
  X(void, glBindFramebuffer, (GLenum target, GLuint id), "glBindFramebufferEXT")                                   \
  X(GLenum, glCheckFramebufferStatus, (GLenum target), "glCheckFramebufferStatusEXT")                              \
  X(void, glFramebufferRenderbuffer, (GLenum target, GLenum attachment, GLenum rb_target, GLuint rb),              \
    "glFramebufferRenderbufferEXT")                                                                                \
  X(void, glGenRenderbuffers, (GLsizei n, GLuint * ids), "glGenRenderbuffersEXT")                                  \
  X(void, glDeleteRenderbuffers, (GLsizei n, const GLuint* ids), "glDeleteRenderbuffersEXT")                       \
  X(void, glBindRenderbuffer, (GLenum target, GLuint id), "glBindRenderbufferEXT")                                 \
  X(void, glRenderbufferStorage, (GLenum target, GLenum format, GLsizei w, GLsizei h), "glRenderbufferStorageEXT") \
  X(void, glDrawRangeElements,                                                                                     \
    (GLenum mode, GLuint first, GLuint last, GLsizei count, GLenum type, const void* indices),                     \
    "glDrawRangeElementsEXT")

// One function pointer per entry of the two lists, each null until load fills it. APIENTRY gives
// the pointer types the platform's GL calling convention.
struct GlFunctions {
#define TORQ_GL_DECLARE(ret, name, params, ...) \
  using name##_fn = ret(APIENTRY*) params;      \
  name##_fn name = nullptr;
  // The same lists drive these declarations and the look-ups in load. Adding an entry yields a
  // member, a name_fn type and a resolve call with no other change. The optional list's
  // alternative names fall into the variadic parameter here and are ignored.
  TORQ_GL_CORE_FUNCTIONS(TORQ_GL_DECLARE)
  TORQ_GL_OPTIONAL_FUNCTIONS(TORQ_GL_DECLARE)
#undef TORQ_GL_DECLARE

  // Fills the table. Returns the names of core entry points the loader
  // did not resolve (the table is unusable unless this is empty).
  std::vector<std::string> load(const GlProcLoader& loader);
};

}  // namespace torq::render
