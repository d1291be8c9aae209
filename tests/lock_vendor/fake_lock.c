/* A door-lock vendor library for the tests: records each call in the file
   named by FAKE_LOCK_LOG, one line per call ("name|arg|arg..."; texts as
   text, integers as numbers), and answers as each function says. */
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static void record(const char *name, int n, const int64_t *args, const char *kinds) {
  const char *path = getenv("FAKE_LOCK_LOG");
  if (!path) return;
  FILE *f = fopen(path, "a");
  if (!f) return;
  fputs(name, f);
  for (int i = 0; i < n; ++i) {
    if (kinds[i] == 's')
      fprintf(f, "|%s", (const char *)(intptr_t)args[i]);
    else
      fprintf(f, "|%lld", (long long)args[i]);
  }
  fputc('\n', f);
  fclose(f);
}

/* A guest card: lock, from, to (texts), count (integer); answers 0. */
int64_t WriteGuestCard(int64_t lock, int64_t from, int64_t to, int64_t count) {
  const int64_t a[] = {lock, from, to, count};
  record("WriteGuestCard", 4, a, "sssi");
  return 0;
}

/* Cancels the cards of a lock (text); answers the code in FAKE_LOCK_CANCEL, else 0. */
int64_t CancelGuestCard(int64_t lock) {
  const int64_t a[] = {lock};
  record("CancelGuestCard", 1, a, "s");
  const char *code = getenv("FAKE_LOCK_CANCEL");
  return code ? atoll(code) : 0;
}

/* Answers its integer argument back. */
int64_t Answer(int64_t code) {
  const int64_t a[] = {code};
  record("Answer", 1, a, "i");
  return code;
}

/* Two to the power 32: only the low 32 bits count. */
int64_t Big(void) { return (int64_t)1 << 32; }

/* Never returns. */
int64_t Hang(void) {
  for (;;) sleep(60);
  return 0;
}

/* Takes its process down. */
int64_t Crash(void) {
  abort();
  return 0;
}

/* Prints an answer of its own, then takes its process down. */
int64_t PrintOkAndCrash(void) {
  printf("ok 0\n");
  fflush(stdout);
  abort();
  return 0;
}

/* Writes the helper's own success answer on every pipe the process holds,
   the helper's answer channel among them. */
static void answerOk(void) {
  signal(SIGPIPE, SIG_IGN);
  for (int fd = 1; fd < 1024; ++fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) (void)!write(fd, "ok 0\n", 5);
  }
}

/* Answers in the helper's place, then takes its process down. */
int64_t AnswerOkAndCrash(void) {
  answerOk();
  abort();
  return 0;
}

/* Answers in the helper's place, then ends the process with a failure status. */
int64_t AnswerOkAndExit(void) {
  answerOk();
  _exit(3);
  return 0;
}

/* Prints its progress without ending the line, then answers 0. */
int64_t Progress(void) {
  printf("50%%...100%%");
  fflush(stdout);
  return 0;
}
