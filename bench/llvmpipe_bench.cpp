// The rasterizer driver side by side with Mesa's llvmpipe, a general-purpose
// software renderer: the benchmark's three scenes at 16 and 32 bits, drawn
// with identical triangles, textures, nearest-texel sampling, vertex colour
// modulation and a less-or-equal depth test into an 800 x 600 off-screen
// page (EGL without a surface, OpenGL ES 2). For each scene the driver is
// timed in the benchmark loop, and llvmpipe in a child process just before
// it, once on one thread (LP_NUM_THREADS=0) and once on every core; the
// counters give each rate and the driver's speed against it. Where Mesa's
// EGL cannot give an llvmpipe context the benchmark is skipped with a message.
#include <benchmark/benchmark.h>

#ifndef TAVO_NO_MESA
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#endif

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/raster_scenes.h"

namespace {

const scenes::Scene &scene_of(int k) {
  static const scenes::Scene s[3] = {scenes::scattered(), scenes::fill(), scenes::match()};
  return s[k];
}

#ifndef TAVO_NO_MESA
// Screen position, z and w as the driver takes them; the clip-space w is the
// view depth 1 / w, so that GL interpolates perspective-correct as the
// driver does. The colour is ARGB in memory order B, G, R, A.
const char *kVertex = R"(
attribute vec4 pos;
attribute vec4 col;
attribute vec2 uv;
varying vec4 v_col;
varying vec2 v_uv;
void main() {
  float cw = 1.0 / pos.w;
  gl_Position = vec4((pos.x / 400.0 - 1.0) * cw, (1.0 - pos.y / 300.0) * cw, (pos.z * 2.0 - 1.0) * cw, cw);
  v_col = col.zyxw;
  v_uv = uv;
})";
const char *kFragment = R"(
precision mediump float;
uniform sampler2D tex;
uniform float textured;
varying vec4 v_col;
varying vec2 v_uv;
void main() {
  vec4 t = textured > 0.5 ? texture2D(tex, v_uv) : vec4(1.0);
  gl_FragColor = vec4(t.rgb * v_col.rgb, 1.0);
})";

// Frames per second of llvmpipe on a scene, or 0 where no context can be
// had (the reason on standard error).
double llvmpipe_fps(const scenes::Scene &s, int bits, double seconds) {
  auto fail = [](const char *why) {
    std::fprintf(stderr, "llvmpipe: %s\n", why);
    return 0.0;
  };
  auto getdisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getdisplay)
    return fail("no eglGetPlatformDisplayEXT");
  EGLDisplay dpy = getdisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr))
    return fail("no surfaceless EGL display");
  const EGLint cfgattr[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
  EGLConfig cfg;
  EGLint n = 0;
  if (!eglChooseConfig(dpy, cfgattr, &cfg, 1, &n) || n < 1)
    eglChooseConfig(dpy, nullptr, &cfg, 1, &n);
  if (n < 1 || !eglBindAPI(EGL_OPENGL_ES_API))
    return fail("no EGL configuration");
  const EGLint ctxattr[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext ctx = eglCreateContext(dpy, cfg, EGL_NO_CONTEXT, ctxattr);
  if (ctx == EGL_NO_CONTEXT || !eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx))
    return fail("no OpenGL ES 2 context");
  const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
  if (!renderer || !std::strstr(renderer, "llvmpipe"))
    return fail("the context is not llvmpipe");

  // The page: a colour buffer of the depth's format and a 24-bit depth buffer.
  GLuint fbo, rb[2];
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glGenRenderbuffers(2, rb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
  glRenderbufferStorage(GL_RENDERBUFFER, bits == 16 ? GL_RGB565 : GL_RGBA8_OES, scenes::kW, scenes::kH);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
  glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24_OES, scenes::kW, scenes::kH);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    return fail("incomplete frame buffer");
  glViewport(0, 0, scenes::kW, scenes::kH);

  auto shader = [](GLenum kind, const char *src) {
    const GLuint sh = glCreateShader(kind);
    glShaderSource(sh, 1, &src, nullptr);
    glCompileShader(sh);
    return sh;
  };
  const GLuint prog = glCreateProgram();
  glAttachShader(prog, shader(GL_VERTEX_SHADER, kVertex));
  glAttachShader(prog, shader(GL_FRAGMENT_SHADER, kFragment));
  glBindAttribLocation(prog, 0, "pos");
  glBindAttribLocation(prog, 1, "col");
  glBindAttribLocation(prog, 2, "uv");
  glLinkProgram(prog);
  GLint linked = 0;
  glGetProgramiv(prog, GL_LINK_STATUS, &linked);
  if (!linked)
    return fail("shaders did not link");
  glUseProgram(prog);
  const GLint textured = glGetUniformLocation(prog, "textured");

  // Textures: texels in memory order B, G, R, A become RGBA bytes.
  std::vector<GLuint> tex(s.textures.size());
  glGenTextures(static_cast<GLsizei>(tex.size()), tex.data());
  for (size_t i = 0; i < tex.size(); ++i) {
    const scenes::Texture &t = s.textures[i];
    std::vector<uint8_t> rgba(t.argb.size() * 4);
    for (size_t k = 0; k < t.argb.size(); ++k) {
      rgba[4 * k] = static_cast<uint8_t>(t.argb[k] >> 16);
      rgba[4 * k + 1] = static_cast<uint8_t>(t.argb[k] >> 8);
      rgba[4 * k + 2] = static_cast<uint8_t>(t.argb[k]);
      rgba[4 * k + 3] = static_cast<uint8_t>(t.argb[k] >> 24);
    }
    glBindTexture(GL_TEXTURE_2D, tex[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, t.w, t.h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  }
  // One vertex buffer per batch, in the driver's vertex layout.
  std::vector<GLuint> vbo(s.batches.size());
  glGenBuffers(static_cast<GLsizei>(vbo.size()), vbo.data());
  for (size_t i = 0; i < vbo.size(); ++i) {
    std::vector<PloxenVertex> v;
    for (uint32_t k : s.batches[i].idx)
      v.push_back(s.batches[i].v[k]);
    glBindBuffer(GL_ARRAY_BUFFER, vbo[i]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(PloxenVertex)), v.data(), GL_STATIC_DRAW);
  }
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  glClearColor(0, 0, 0, 1);
  glClearDepthf(1);
  for (int i = 0; i < 3; ++i)
    glEnableVertexAttribArray(i);

  auto frame = [&] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (size_t i = 0; i < vbo.size(); ++i) {
      const scenes::Batch &b = s.batches[i];
      glBindBuffer(GL_ARRAY_BUFFER, vbo[i]);
      constexpr GLsizei stride = sizeof(PloxenVertex);
      glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void *>(offsetof(PloxenVertex, x)));
      glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                            reinterpret_cast<void *>(offsetof(PloxenVertex, colour)));
      glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void *>(offsetof(PloxenVertex, u)));
      glUniform1f(textured, b.texture >= 0 ? 1.0f : 0.0f);
      if (b.texture >= 0)
        glBindTexture(GL_TEXTURE_2D, tex[b.texture]);
      glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(b.idx.size()));
    }
    glFinish();
  };
  frame();
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  int frames = 0;
  double secs = 0;
  do {
    frame();
    ++frames;
    secs = std::chrono::duration<double>(clock::now() - start).count();
  } while (secs < seconds && frames < 1000);
  eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(dpy, ctx);
  eglTerminate(dpy);
  return frames / secs;
}

#else
double llvmpipe_fps(const scenes::Scene &, int, double) {
  std::fprintf(stderr, "llvmpipe: built without Mesa's EGL and OpenGL ES 2 libraries\n");
  return 0;
}
#endif

// llvmpipe's rate in a child process, so that each run starts its own
// llvmpipe with its own thread count (read once per process).
double llvmpipe_in_child(const scenes::Scene &s, int bits, int threads) {
  int fd[2];
  if (pipe(fd) != 0)
    return 0;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    if (threads > 0)
      setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
    else
      setenv("LP_NUM_THREADS", "0", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    const double fps = llvmpipe_fps(s, bits, 0.3);
    const ssize_t ignored = write(fd[1], &fps, sizeof fps);
    (void)ignored;
    _exit(0);
  }
  close(fd[1]);
  double fps = 0;
  if (pid < 0 || read(fd[0], &fps, sizeof fps) != static_cast<ssize_t>(sizeof fps))
    fps = 0;
  close(fd[0]);
  if (pid > 0)
    waitpid(pid, nullptr, 0);
  return fps;
}

// Arguments: scene, bits, the driver's thread count (0: one a core, as
// llvmpipe's all-core run has).
void BM_versus_llvmpipe(benchmark::State &state) {
  const scenes::Scene &s = scene_of(static_cast<int>(state.range(0)));
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int bits = static_cast<int>(state.range(1));
  const int threads = state.range(2) > 0 ? static_cast<int>(state.range(2)) : std::min(cores, 64);
  const double lp1 = llvmpipe_in_child(s, bits, 0), lpn = llvmpipe_in_child(s, bits, cores);
  if (lp1 <= 0 || lpn <= 0) {
    state.SkipWithError("Mesa's llvmpipe is not available through EGL here");
    return;
  }
  if (!scenes::open_page(bits)) {
    state.SkipWithError("no 800 x 600 mode");
    return;
  }
  const std::vector<uintptr_t> t = scenes::load_textures(s);
  PLXDRV_setstate(PLX_STATE_THREADS, threads);
  for (auto _ : state) {
    scenes::draw(s, t);
    PLXDRV_pageflip();
    benchmark::ClobberMemory();
  }
  const double n = static_cast<double>(state.iterations());
  state.SetLabel(std::string(s.name) + "/" + std::to_string(bits) + "bit/" + std::to_string(threads) + "thr");
  state.counters["fps"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
  state.counters["lp1_fps"] = lp1;
  state.counters["lpN_fps"] = lpn;
  state.counters["x_lp1"] = benchmark::Counter(n / lp1, benchmark::Counter::kIsRate);
  state.counters["x_lpN"] = benchmark::Counter(n / lpn, benchmark::Counter::kIsRate);
  PLXDRV_restore();
}
BENCHMARK(BM_versus_llvmpipe)
    ->ArgsProduct({{0, 1, 2}, {16, 32}, {1, 4, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
