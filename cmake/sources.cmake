# The program's sources but the Linux host and main(), relative to the project root, layer by layer
# from the bottom: the core library of the main build and the fuzz targets' instrumented library
# both compile them.
set(FOLIWELD_PORTABLE_SOURCES
  src/base/heap.cc
  src/host/dos_name.cc
  src/text/bounded_string.cc
  src/text/case_fold.cc
  src/text/number_text.cc
  src/text/file_name.cc
  src/runtime/console.cc
  src/runtime/runtime.cc
  src/runtime/progress.cc
  src/runtime/heap_policy.cc
  src/runtime/error_output.cc
  src/files/text_file.cc
  src/files/whole_lines.cc
  src/table/folded_index.cc
  src/table/name_table.cc
  src/run/files_read.cc
  src/run/entry_origins.cc
  src/run/run_state.cc
  src/index/index_line.cc
  src/index/index_loader.cc
  src/index/page_ref.cc
  src/convert/line_kind.cc
  src/convert/written_copies.cc
  src/convert/help_converter.cc
  src/convert/topic_matcher.cc
  src/driver/run_summary.cc
  src/driver/depfile.cc
  src/driver/program.cc
  src/driver/command_line.cc
)

# The Linux host and the Linux system (src/host/linux): the core library has them, the fuzz
# targets, which work on the in-memory host, do not.
set(FOLIWELD_LINUX_SOURCES
  src/host/linux/write_all.cc
  src/host/linux/dos_error.cc
  src/host/linux/dir_listing.cc
  src/host/linux/directory_cache.cc
  src/host/linux/linux_host.cc
  src/host/linux/linux_system.cc
)
