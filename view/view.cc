/*
 * Runs the viewer end to end: loads the inputs into a call graph, selects a view of it, reports
 * the selection's messages and notes on stderr, and writes the view in the chosen format to
 * graph_output. HTML and summary output take the whole graph that the filters leave, through
 * select_all; every other format takes the focused view from select_view. A failed load, a failed
 * selection or a failed flush returns 1, and a clean run returns 0.
 */
#include "view/view.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "io/broken_pipe.h"
#include "io/out_buffer.h"
#include "view/input/inputs.h"

namespace {
constexpr char kProgram[] = "tanglet-view";

// Each line of a message from the selection, as the program's.
void say(const std::string& message) {
  // Each newline-separated part gets its own prefixed line; a trailing newline sets start to the
  // size and ends the loop, so no empty line is printed, and an empty message prints nothing.
  for (size_t start = 0; start < message.size();) {
    // find returns npos when no newline is left, and min turns that into the message's end.
    const size_t end = std::min(message.find('\n', start), message.size());
    std::fprintf(stderr, "%s: %.*s\n", kProgram, static_cast<int>(end - start),
                 message.data() + start);
    start = end + 1;
  }
}

// Path views say how many of the wanted functions were kept. Other views say either how many roots
// survived, when view.dropped is nonzero, or the level the cut stopped after.
void say_cut(const view_settings& settings, const graph_view& view) {
  if (view.paths) {
    std::fprintf(stderr,
                 "%s: the paths hold %zu functions, more than --max-nodes=%zu: kept the %zu on "
                 "the shortest, of up to %d calls; %zu left out, %zu marked where calls were "
                 "left out; see them all with --max-nodes=%zu\n",
                 kProgram, view.wanted, settings.selection.max_nodes, view.nodes.size(),
                 static_cast<int>(view.level), view.wanted - view.nodes.size(), view.marked,
                 view.wanted);
    return;
  }
  // The buffer is 96 bytes; snprintf truncates anything longer rather than overrunning.
  char where[96];
  if (view.dropped != 0)
    std::snprintf(where, sizeof where, "kept %zu of the %zu functions that nobody calls",
                  view.nodes.size(), view.nodes.size() + view.dropped);
  else
    std::snprintf(where, sizeof where, "cut after level %d", static_cast<int>(view.level));
  std::fprintf(stderr,
               "%s: the view would hold %zu functions, more than --max-nodes=%zu: %s, %zu "
               "function%s marked where calls were left out; see more with --max-nodes=%zu, or "
               "narrow it with --focus, --exclude or --internal\n",
               kProgram, view.wanted, settings.selection.max_nodes, where, view.marked,
               view.marked == 1 ? "" : "s", view.wanted);
}

// --to without -d keeps the paths near the shortest: say what else there is.
void say_longer(const graph_view& view) {
  // kept is used as the format below, and only the third wording reads the %d; for example, slack
  // 2 gives "the shortest call paths and those up to 2 calls longer".
  const char* kept = view.slack == 0   ? "only the shortest call paths"
                     : view.slack == 1 ? "the shortest call paths and those 1 call longer"
                                       : "the shortest call paths and those up to %d calls longer";
  char what[96];
  std::snprintf(what, sizeof what, kept, static_cast<int>(view.slack));
  std::fprintf(stderr,
               "%s: note: drew %s; %zu function%s only on longer paths left out: -d N draws "
               "every path of up to N calls\n",
               kProgram, what, view.longer, view.longer == 1 ? "" : "s");
}

}  // namespace

int run_view(const view_settings& settings) {
  call_graph graph;
  bool build = false;
  if (load_inputs(settings, graph, &build) != 0) return 1;
  // Called once all inputs are loaded and before either selection reads the graph.
  graph.finish();

  graph_view view;
  std::string message;
  // The explorer and the summary take the whole graph that the filters leave.
  const bool whole = settings.output == OUTPUT_HTML || settings.output == OUTPUT_SUMMARY;
  const bool selected = whole ? select_all(graph, settings.selection, view, message)
                              : select_view(graph, settings.selection, view, message);
  // A build's functions are looked for in the build.
  if (const size_t at = message.find(" in the listing"); build && at != std::string::npos)
    message.replace(at, 15, " in the build");
  // Printed even when the selection succeeds, as with a --to target out of reach while the other
  // targets are drawn.
  say(message);
  if (!selected) return 1;
  if (view.longer != 0) say_longer(view);
  if (view.cut) say_cut(settings, view);

  graph_output.reset(1);
  switch (settings.output) {
    case OUTPUT_DOT:
      write_dot(graph, view, settings.writing, graph_output);
      break;
    case OUTPUT_JSON:
      write_json(graph, view, graph_output);
      break;
    case OUTPUT_MERMAID:
      write_mermaid(graph, view, settings.writing, graph_output);
      // This warning follows the Mermaid output and does not change it.
      if (view.edges.size() > 500)
        std::fprintf(stderr,
                     "%s: warning: %zu edges, more than the 500 that Mermaid draws by default: "
                     "narrow the view with --focus\n",
                     kProgram, view.edges.size());
      break;
    case OUTPUT_HTML:
      write_html(graph, view, settings.writing, graph_output);
      break;
    case OUTPUT_LIST:
      write_list(graph, view, graph_output);
      break;
    case OUTPUT_SUMMARY:
      write_summary(graph, view, settings.writing, graph_output);
      break;
  }
  // Only the flush reports a write failure, and its error code becomes the message and the exit
  // status 1.
  if (!graph_output.flush()) return write_error(graph_output.error());
  return 0;
}

int write_error(int error) {
  end_if_reader_left(error);
  std::fprintf(stderr, "%s: write error: %s\n", kProgram, std::strerror(error));
  return 1;
}
