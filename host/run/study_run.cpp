/*
 * Binds a study's models to callable functions, then runs the study in two stages: compute_study
 * fills the results in memory and write_study turns them into files. Both stages work in
 * options.staging; options.target only supplies the paths the report shows. The returned run's
 * report keeps a pointer to the caller's study, so that study must outlive it.
 */
#include "run/study_run.h"

#include "plugins/plugin_set.h"

namespace dur::host {

BoundStudy bind_study(PluginSet& plugins, const Study& study)
{
    BoundStudy bound;
    if (const Propagation* p = study.propagation.get()) {
        // Without a rate model, an empty function is passed on.
        const ModelFn rate = p->rate_model ? ModelFn(plugins.bind(p->rate_model->info)) : ModelFn();
        bound.stages = std::make_shared<const PropagatedModel>(study.propagation, plugins.bind(*p->initiation), rate);
        bound.f = propagated_fn(bound.stages);
    } else {
        bound.f = plugins.bind(*study.export_info);
    }
    bound.library = study.export_info->library != nullptr ? std::filesystem::path(study.export_info->library)
                                                          : plugins.library_path(study.export_info->plugin);
    // Without a depth export bound.depth stays empty; where it is the study's own export, the
    // function bound above is reused.
    if (study.depth_export != nullptr)
        bound.depth = study.depth_export == study.export_info ? bound.f : plugins.bind(*study.depth_export);
    return bound;
}

std::filesystem::path results_target(const std::filesystem::path& study_file,
                                     const std::optional<std::filesystem::path>& output)
{
    // The stem drops the folder too: studies/beam.toml gives beam-results, relative to the working
    // directory.
    return output ? *output : std::filesystem::path(study_file.stem().string() + "-results");
}

StudyRun run_study(const Study& study, const BoundStudy& bound, const StudyRunOptions& options, Progress& progress)
{
    StudyResults results = compute_study(
        study, bound,
        {.logs = options.staging, .shown = options.target, .threads = options.threads, .keep_map = options.keep_samples},
        progress);
    StudyRun run;
    // Entry i of every column and of sample_results belongs to sample i.
    if (options.return_samples && results.report.sampled) {
        const SampleSet& samples = results.samples;
        for (std::size_t j = 0; j < samples.inputs.size(); ++j)
            run.sample_columns.push_back(samples.column(j, options.threads));
        run.sample_results.reserve(samples.count);
        for (std::size_t i = 0; i < samples.count; ++i)
            run.sample_results.push_back(results.results.value(i));
    }
    run.plots = write_study(options.staging, results,
                            {.study_file = options.study_file,
                             .keep_samples = options.keep_samples,
                             .documents = options.documents,
                             .design = options.design,
                             .identity = options.identity,
                             .library = bound.library},
                            progress);
    // Moved only after write_study, which reads the report and adds the identity, plots and
    // elapsed time.
    run.report = std::move(results.report);
    run.times = std::move(results.times);
    return run;
}

}  // namespace dur::host
