#pragma once

#include <QElapsedTimer>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QString>

#include <functional>
#include <memory>
#include <thread>

class DatabaseSession;
class Progresso;
struct TipoCorrecao;

// What a generation's progress becomes in its promise: the rows examined as
// the value, their total as the range's maximum, Execucao::TextoProgresso as
// the text. Called on the generation's thread at every step (each result set
// of a batch); the text is built at most every IntervaloMs, and the last
// step always counts, so the step itself costs a clock reading.
class AvisoDeProgresso
{
public:
    static constexpr qint64 IntervaloMs = 40;

    explicit AvisoDeProgresso(QPromise<QString>& promessa)
        : m_promessa(promessa)
    {
    }
    void operator()(const Progresso& progresso);

private:
    QPromise<QString>& m_promessa;
    QElapsedTimer m_relogio; // from the first query's answer: the pace's start
    qint64 m_ultimoAviso = -IntervaloMs;
};

// One piece of work on the session, run off the caller's thread: opening it,
// or a generation. Its result, or the exception it threw, arrives in a
// QFuture (a QFutureWatcher brings its end and its progress to an event
// loop); the caller's thread stays free, and nothing polls. The session is
// the work's alone until the future has finished.
class Execucao
{
public:
    using Trabalho = std::function<QString(QPromise<QString>& promessa)>;

    // Starts `trabalho` on a thread of its own. `cancelar` stops it from any
    // thread without waiting (DatabaseSession::Cancel).
    Execucao(Trabalho trabalho, std::function<void()> cancelar);
    // Waits for the thread: after Cancelar, no longer than the session takes
    // to give up a cancelled call (about a second).
    ~Execucao();
    Execucao(const Execucao&) = delete;
    Execucao& operator=(const Execucao&) = delete;

    QFuture<QString> Futuro() const { return m_futuro; }

    // Stops the work: the future is cancelled at once (no result, no error,
    // no more progress) and finishes when the thread has stopped. Never waits.
    void Cancelar();
    // Not QFuture::isCanceled: Qt marks a future that ended in an exception
    // cancelled too.
    bool Cancelada() const { return m_cancelada; }

    // Waits for the work's end in an event loop of its own, so that the
    // caller's thread keeps answering (its timers, its dialogs) meanwhile.
    // `acompanhar` may connect to the watcher (its progress) before the wait.
    void Aguardar(const std::function<void(QFutureWatcher<QString>& observador)>& acompanhar = {});

    // The generation of `tipo` on `sessao`, for the month item `mesItem`
    // ("MM/yyyy") when the kind works on a month. Its progress: the rows
    // examined as the value, their total as the range's maximum, and the
    // text TextoProgresso gives. The result is the script.
    static std::unique_ptr<Execucao> Gerar(const TipoCorrecao& tipo, DatabaseSession& sessao, const QString& mesItem);

    // "12 de 2695 registros examinados", and once there is enough to go by,
    // ", cerca de 3 min restantes" (or ", menos de 1 min restante").
    static QString TextoProgresso(qsizetype examinadas, qsizetype total, qint64 decorridoMs);
    // Empty until the pace can be judged: some rows examined, over at least
    // a few seconds.
    static QString TempoRestante(qsizetype examinadas, qsizetype total, qint64 decorridoMs);
    static constexpr qint64 MinimoParaEstimar = 2000; // ms

private:
    QFuture<QString> m_futuro;
    std::function<void()> m_cancelar;
    bool m_cancelada = false; // the caller's thread only
    std::thread m_thread;
};
